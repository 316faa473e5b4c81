package dev.ostrel.maven;

import java.io.File;
import java.util.List;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;

/**
 * Runs ostrel package: archives the bundle that ostrel:bundle made as zip or tar.gz, or on
 * macOS as a disk image, and notarises it if asked. Listed after ostrel:bundle in the same
 * phase, it runs after it.
 */
@Mojo(name = "package", defaultPhase = LifecyclePhase.PACKAGE, threadSafe = true)
public class PackageMojo extends OstrelMojo {
    /** The application's name, whose NAME.app is packaged; default as ostrel:bundle's. */
    @Parameter(property = "ostrel.name")
    private String name;

    /** The bundle to package; default: NAME.app in dest, where ostrel:bundle writes it. */
    @Parameter(property = "ostrel.bundle")
    private File bundle;

    /** zip, tar.gz or dmg. */
    @Parameter(property = "ostrel.format", required = true)
    private String format;

    /** The directory that receives the package: ostrel:bundle's, so that one setting serves both. */
    @Parameter(property = "ostrel.dest", defaultValue = "${project.build.directory}")
    private File dest;

    /** Replaces an existing package, as every build does. */
    @Parameter(property = "ostrel.force", defaultValue = "true")
    private boolean force;

    /**
     * macOS: the identity that signs a disk image (format dmg); the property ostrel.sign sets
     * ostrel:bundle's too. A zip or tar.gz archive carries no signature of its own: it is not
     * passed for them.
     */
    @Parameter(property = "ostrel.sign")
    private String sign;

    /** macOS: the keychain profile of notarytool with which to notarise the package. */
    @Parameter(property = "ostrel.notarize")
    private String notarize;

    @Override
    protected String command() {
        return "package";
    }

    @Override
    protected List<String> arguments() throws MojoFailureException {
        Options options = new Options();
        options.positional(bundle != null
                ? bundle
                : new File(dest, (name != null ? name : project.getName()) + ".app"));
        options.add("--format", format);
        options.add("--dest", dest);
        options.flag("--force", force);
        if ("dmg".equals(format)) {
            options.add("--sign", sign);
        }
        options.add("--notarize", notarize);
        return options.list();
    }
}
