import java.nio.file.Paths;

/** Prints what the launcher handed to the Java application. */
public class Hello {
    public static void main(String[] args) {
        System.out.println("Hello from a bundled Java application");
        System.out.println("arguments: " + args.length);
        for (int i = 0; i < args.length; i++) {
            System.out.println("arg[" + i + "]: " + args[i]);
        }
        System.out.println("ostrel.app-path: " + System.getProperty("ostrel.app-path"));
        System.out.println("hello.greeting: " + System.getProperty("hello.greeting"));
        System.out.println("java.version: " + System.getProperty("java.version"));
        System.out.println("java.home: " + System.getProperty("java.home"));
        System.out.println("working directory: " + Paths.get("").toAbsolutePath());
        if (System.getProperty("hello.fail") != null) {
            throw new IllegalStateException("asked to fail");
        }
    }
}
