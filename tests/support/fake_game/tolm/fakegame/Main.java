// A stand-in for the game's client, started by the launch tests with the real JVM. It reports
// what it was started with, one fact a line, and is steered by system properties:
//   tolm.exit=N           exit with code N (after everything else)
//   tolm.sleep=MS         wait that long before exiting
//   tolm.window=true      open a 300 x 300 window and exit when it is closed
//   tolm.ignoreClose=true keep the window open when asked to close it
//   tolm.flood=N          print N further lines of 1,023 'o' bytes (1 KiB with the line feed)
//   tolm.floodErr=N       print N lines of 1,023 'e' bytes on standard error
//   tolm.noFeed=BYTES     print that many 'a' bytes without a line feed, then a line "AFTER"
//   tolm.invalidUtf8=true print a line holding bytes that are not UTF-8, then "AFTER BAD" on
//                         standard output and "STDERR AFTER BAD" on standard error
//   tolm.waitFor=PATH     wait until the file PATH exists before exiting
//   tolm.straggler=PATH   leave a child process behind that writes a line "STRAGGLER" to the
//                         inherited standard output every 20 ms until the file PATH exists
//   tolm.print=PATH       print the bytes of the file PATH on standard output
//   tolm.crashReport=PATH copy the file PATH to crash-reports/crash-fake-client.txt in the
//                         working folder, as the game writes its crash report
//   tolm.heapNeeded=MB    with a heap under MB MiB, run out of memory as the game does: print the
//                         java.lang.OutOfMemoryError on standard error, write a crash report
//                         into crash-reports/, and exit with code 1
package tolm.fakegame;

import java.io.File;
import java.io.PrintStream;
import java.io.PrintWriter;
import java.io.StringWriter;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.nio.file.attribute.PosixFilePermissions;
import java.text.SimpleDateFormat;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Date;
import java.util.List;

public final class Main {
  // The command line as every local user sees it, and the permissions of an argument file on it,
  // read before the game writes anything: the launcher removes the file at the first output.
  private static String commandLineReport() throws Exception {
    byte[] bytes = Files.readAllBytes(Paths.get("/proc/self/cmdline"));
    String[] parts = new String(bytes, StandardCharsets.UTF_8).split("\u0000");
    StringBuilder report = new StringBuilder("CMDLINE " + String.join(" ", parts));
    for (String part : parts) {
      if (part.startsWith("@")) {
        // A loader's own first line (Fabric's KnotClient) may already have had the file removed.
        try {
          report.append("\nARGFILE ")
              .append(PosixFilePermissions.toString(Files.getPosixFilePermissions(Paths.get(part.substring(1)))));
        } catch (java.nio.file.NoSuchFileException removed) {
          report.append("removed");
        }
      }
    }
    return report.toString();
  }

  // `lines` lines of 1,023 copies of `c`, each with its line feed a KiB.
  private static void flood(PrintStream stream, int lines, char c) {
    char[] line = new char[1023];
    Arrays.fill(line, c);
    String text = new String(line);
    for (int i = 0; i < lines; i++) stream.println(text);
    stream.flush();
  }

  // The value after `option` among the game's arguments, or "?".
  private static String argument(String[] args, String option) {
    for (int i = 0; i + 1 < args.length; i++) {
      if (args[i].equals(option)) return args[i + 1];
    }
    return "?";
  }

  // The game's end when its heap is full: the error as the render thread throws it, the crash
  // report in the game's own layout, and the exit code the game ends with.
  private static void runOutOfMemory(PrintStream out, String[] args) throws Exception {
    OutOfMemoryError error = new OutOfMemoryError("Java heap space");
    error.setStackTrace(new StackTraceElement[] {
        new StackTraceElement("java.util.Arrays", "copyOf", "Arrays.java", 3537),
        new StackTraceElement("com.mojang.blaze3d.vertex.BufferBuilder", "ensureCapacity", "BufferBuilder.java", 95),
        new StackTraceElement("net.minecraft.client.renderer.chunk.ChunkRenderDispatcher$RenderChunk$RebuildTask",
            "compile", "ChunkRenderDispatcher.java", 646),
        new StackTraceElement("net.minecraft.client.renderer.LevelRenderer", "compileChunks", "LevelRenderer.java", 1870),
        new StackTraceElement("net.minecraft.client.Minecraft", "runTick", "Minecraft.java", 1195),
        new StackTraceElement("net.minecraft.client.Minecraft", "run", "Minecraft.java", 789),
        new StackTraceElement("net.minecraft.client.main.Main", "main", "Main.java", 218),
    });
    Date now = new Date();
    String version = argument(args, "--version");
    long heap = Runtime.getRuntime().maxMemory();
    List<String> flags = new ArrayList<String>();
    for (String flag : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
      if (flag.startsWith("-X")) flags.add(flag);
    }
    StringWriter trace = new StringWriter();
    error.printStackTrace(new PrintWriter(trace, true));
    String report = "---- Minecraft Crash Report ----\n"
        + "// Don't be sad, have a hug! <3\n\n"
        + "Time: " + new SimpleDateFormat("yyyy-MM-dd HH:mm:ss").format(now) + "\n"
        + "Description: Unexpected error\n\n"
        + trace
        + "\n\nA detailed walkthrough of the error, its code path and all known details is as follows:\n"
        + "---------------------------------------------------------------------------------------\n\n"
        + "-- System Details --\n"
        + "Details:\n"
        + "\tMinecraft Version: " + version + "\n"
        + "\tMinecraft Version ID: " + version + "\n"
        + "\tOperating System: " + System.getProperty("os.name") + " (" + System.getProperty("os.arch") + ") version "
        + System.getProperty("os.version") + "\n"
        + "\tJava Version: " + System.getProperty("java.version") + ", " + System.getProperty("java.vendor") + "\n"
        + "\tMemory: " + heap + " bytes (" + (heap >> 20) + " MiB) / " + heap + " bytes (" + (heap >> 20)
        + " MiB) up to " + heap + " bytes (" + (heap >> 20) + " MiB)\n"
        + "\tCPUs: " + Runtime.getRuntime().availableProcessors() + "\n"
        + "\tJVM Flags: " + flags.size() + " total; " + String.join(" ", flags) + "\n"
        + "\tLaunched Version: " + version + "\n";
    File folder = new File("crash-reports");
    folder.mkdirs();
    File file = new File(folder, "crash-" + new SimpleDateFormat("yyyy-MM-dd_HH.mm.ss").format(now) + "-client.txt");
    Files.write(file.toPath(), report.getBytes(StandardCharsets.UTF_8));
    out.println("[" + new SimpleDateFormat("HH:mm:ss").format(now) + "] [Render thread/FATAL]: Unreported exception thrown!");
    out.flush();
    System.err.print("Exception in thread \"Render thread\" ");
    error.printStackTrace();
    System.err.flush();
    out.println("#@!@# Game crashed! Crash report saved to: #@!@# " + file.getAbsolutePath());
    out.flush();
    System.exit(1);
  }

  public static void main(String[] args) throws Exception {
    PrintStream out = System.out;
    String commandLine = commandLineReport();
    out.println("FAKE GAME STARTED");
    for (String arg : args) out.println("ARG " + arg);
    String libraryPath = System.getProperty("java.library.path", "");
    out.println("LIBRARY PATH " + libraryPath);
    for (String folder : libraryPath.split(File.pathSeparator)) {
      String[] names = new File(folder).list();
      if (names == null) continue;
      Arrays.sort(names);
      for (String name : names) out.println("NATIVE " + name);
    }
    // The helper lives in another jar: a class path joined with the wrong separator fails here
    // with NoClassDefFoundError.
    out.println("HELPER " + tolm.fakegame.lib.Helper.greeting());
    out.println("JAVA_TOOL_OPTIONS " + (System.getenv("JAVA_TOOL_OPTIONS") == null ? "unset" : "set"));
    out.println("WORKING FOLDER " + new File("").getAbsolutePath());
    out.println(commandLine);
    flood(out, Integer.getInteger("tolm.flood", 0), 'o');
    flood(System.err, Integer.getInteger("tolm.floodErr", 0), 'e');
    long noFeed = Long.getLong("tolm.noFeed", 0L);
    if (noFeed > 0) {
      byte[] chunk = new byte[65536];
      Arrays.fill(chunk, (byte) 'a');
      for (long left = noFeed; left > 0; left -= chunk.length) out.write(chunk, 0, (int) Math.min(left, chunk.length));
      out.println();
      out.println("AFTER");
    }
    if (Boolean.getBoolean("tolm.invalidUtf8")) {
      out.write(new byte[] {'B', 'A', 'D', ' ', (byte) 0xff, (byte) 0xfe, '\n'});
      out.println("AFTER BAD");
      out.flush();
      System.err.println("STDERR AFTER BAD");
    }
    String print = System.getProperty("tolm.print");
    if (print != null) out.write(Files.readAllBytes(Paths.get(print)));
    String crashReport = System.getProperty("tolm.crashReport");
    if (crashReport != null) {
      Files.createDirectories(Paths.get("crash-reports"));
      Files.copy(Paths.get(crashReport), Paths.get("crash-reports", "crash-fake-client.txt"));
    }
    out.flush();
    String straggler = System.getProperty("tolm.straggler");
    if (straggler != null) {
      new ProcessBuilder("/bin/sh", "-c", "while [ ! -e \"$0\" ]; do echo STRAGGLER; sleep 0.02; done", straggler)
          .redirectOutput(ProcessBuilder.Redirect.INHERIT)
          .redirectError(ProcessBuilder.Redirect.INHERIT)
          .start();
    }
    String waitFor = System.getProperty("tolm.waitFor");
    while (waitFor != null && !new File(waitFor).exists()) Thread.sleep(20);
    long heapNeeded = Long.getLong("tolm.heapNeeded", 0L);
    if (heapNeeded > 0 && Runtime.getRuntime().maxMemory() < heapNeeded << 20) runOutOfMemory(out, args);
    if (Boolean.getBoolean("tolm.window")) Window.open(Boolean.getBoolean("tolm.ignoreClose"));
    long sleep = Long.getLong("tolm.sleep", 0L);
    if (sleep > 0) Thread.sleep(sleep);
    if (!Boolean.getBoolean("tolm.window")) System.exit(Integer.getInteger("tolm.exit", 0));
  }
}
