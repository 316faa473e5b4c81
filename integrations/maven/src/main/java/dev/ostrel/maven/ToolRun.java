package dev.ostrel.maven;

import java.io.File;
import java.io.IOException;
import java.io.InputStreamReader;
import java.io.Reader;
import java.nio.charset.StandardCharsets;
import java.util.List;
import java.util.concurrent.TimeUnit;
import org.apache.maven.plugin.MojoExecutionException;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugin.logging.Log;

/**
 * One run of ostrel: its output (standard output and error together, in the order written) goes
 * line by line to Maven's log, and a non-zero exit status becomes a MojoFailureException that
 * carries ostrel's last error line. When Maven's JVM is ended while ostrel runs, ostrel is sent
 * SIGTERM and given time to remove what it had begun to write.
 */
final class ToolRun {
    /** Longest line kept whole, in characters; the rest of a longer line is dropped. */
    static final int LINE_LIMIT = 16 * 1024;
    /** How long ostrel may take to clean up after SIGTERM when Maven's JVM is ending. */
    private static final long CLEANUP_SECONDS = 30;

    private ToolRun() {}

    /**
     * Runs argv (never through a shell) in directory with no standard input. errorPrefix starts
     * the lines that report ostrel's errors ("ostrel bundle:"). Throws MojoFailureException when
     * ostrel cannot be started or exits with a status other than 0.
     */
    static void run(List<String> argv, File directory, String errorPrefix, Log log)
            throws MojoFailureException, MojoExecutionException {
        if (log.isDebugEnabled()) {
            log.debug("running " + String.join(" ", argv));
        }
        Process process;
        try {
            process = new ProcessBuilder(argv).directory(directory).redirectErrorStream(true).start();
        } catch (IOException e) {
            throw new MojoFailureException("cannot run " + argv.get(0) + ": " + e.getMessage());
        }
        Thread cleanup = new Thread(() -> stop(process), "ostrel-cleanup");
        Runtime.getRuntime().addShutdownHook(cleanup);
        String lastError = null;
        int status;
        try {
            process.getOutputStream().close();
            try (Reader output = new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8)) {
                LineReader lines = new LineReader(output, LINE_LIMIT);
                for (String line; (line = lines.next()) != null; ) {
                    if (line.startsWith(errorPrefix) || line.startsWith("ostrel:")) {
                        lastError = line;
                        log.error(line);
                    } else if (line.startsWith("warning: ")) {
                        log.warn(line.substring("warning: ".length()));
                    } else {
                        log.info(line);
                    }
                }
            }
            status = process.waitFor();
        } catch (IOException e) {
            stop(process);
            throw new MojoFailureException("reading the output of " + argv.get(0) + ": " + e.getMessage());
        } catch (InterruptedException e) {
            stop(process);
            Thread.currentThread().interrupt();
            throw new MojoExecutionException("interrupted while ostrel ran");
        } finally {
            try {
                Runtime.getRuntime().removeShutdownHook(cleanup);
            } catch (IllegalStateException shuttingDown) {
                // The hook is running or about to: it stops ostrel.
            }
        }
        if (status != 0) {
            throw new MojoFailureException(lastError != null
                    ? lastError
                    : errorPrefix + " " + argv.get(0) + " exited with status " + status);
        }
    }

    /** Sends SIGTERM and waits until ostrel has exited or its time to clean up is over. */
    private static void stop(Process process) {
        if (!process.isAlive()) {
            return;
        }
        process.destroy();
        try {
            process.waitFor(CLEANUP_SECONDS, TimeUnit.SECONDS);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
