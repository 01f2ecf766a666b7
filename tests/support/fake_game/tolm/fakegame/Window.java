package tolm.fakegame;

import java.awt.Frame;
import java.awt.event.WindowAdapter;
import java.awt.event.WindowEvent;

// The game's window: 300 x 300, exiting with tolm.exit when it is closed unless told to ignore that.
final class Window {
  private Window() {}

  static void open(final boolean ignoreClose) {
    final Frame frame = new Frame("TOLM fake game");
    frame.setSize(300, 300);
    frame.addWindowListener(new WindowAdapter() {
      @Override
      public void windowClosing(WindowEvent event) {
        if (ignoreClose) {
          System.out.println("CLOSE IGNORED");
          return;
        }
        frame.dispose();
        System.exit(Integer.getInteger("tolm.exit", 0));
      }
    });
    frame.setVisible(true);
    System.out.println("WINDOW SHOWN");
  }
}
