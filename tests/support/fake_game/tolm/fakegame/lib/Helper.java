package tolm.fakegame.lib;

// The library the fake game needs from a second jar on its class path.
public final class Helper {
  private Helper() {}

  public static String greeting() {
    return "found";
  }
}
