// The fake Fabric loader's entry point, the main class that a Fabric profile names: it says so,
// then runs the fake game's client, which the profile's parent version puts on the class path.
package net.fabricmc.loader.impl.launch.knot;

public final class KnotClient {
  private KnotClient() {}

  public static void main(String[] args) throws Exception {
    System.out.println("KNOT CLIENT STARTED");
    tolm.fakegame.Main.main(args);
  }
}
