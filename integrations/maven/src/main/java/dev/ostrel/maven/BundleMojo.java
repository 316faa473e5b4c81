package dev.ostrel.maven;

import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.jar.JarFile;
import java.util.jar.Manifest;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import org.apache.maven.artifact.Artifact;
import org.apache.maven.plugin.MojoFailureException;
import org.apache.maven.plugins.annotations.LifecyclePhase;
import org.apache.maven.plugins.annotations.Mojo;
import org.apache.maven.plugins.annotations.Parameter;
import org.apache.maven.plugins.annotations.ResolutionScope;

/**
 * Runs ostrel bundle: assembles target/NAME.app from the project's jar and its runtime
 * dependencies (compile and runtime scope), each on the class path, or on the module path with
 * mainModule. Each parameter is the option of ostrel bundle that has its name (mainClass is
 * --main-class; a list is the option given once per element: javaOptions is --java-option);
 * 'ostrel bundle --help' describes them.
 */
@Mojo(name = "bundle", defaultPhase = LifecyclePhase.PACKAGE,
        requiresDependencyResolution = ResolutionScope.RUNTIME, threadSafe = true)
public class BundleMojo extends OstrelMojo {
    /** The application's name, NAME.app; default: the project's name, else its artifactId. */
    @Parameter(property = "ostrel.name")
    private String name;

    /** The directory that receives NAME.app. */
    @Parameter(property = "ostrel.dest", defaultValue = "${project.build.directory}")
    private File dest;

    /** The main class; default: the Main-Class of the project jar's manifest. */
    @Parameter(property = "ostrel.mainClass")
    private String mainClass;

    /** A main jar started with -jar, in place of mainClass. */
    @Parameter(property = "ostrel.mainJar")
    private File mainJar;

    /** The main module, MOD[/CLASS]: the project's jar and dependencies then make the module path. */
    @Parameter(property = "ostrel.mainModule")
    private String mainModule;

    /** Jars or class directories to bundle beside the project's jar and dependencies. */
    @Parameter
    private List<File> inputs;

    /** Modular jars or directories of modules beside the project's own. */
    @Parameter
    private List<File> modulePaths;

    /** JVM options, each one option: -Xmx512m, -Dkey=value. */
    @Parameter
    private List<String> javaOptions;

    /** Default arguments, used when the application is started without any. */
    @Parameter
    private List<String> arguments;

    /** The JDK to take the runtime from; default: ostrel's (JAVA_HOME, else javac on PATH). */
    @Parameter(property = "ostrel.runtime")
    private File runtime;

    /** Modules to link beside those that jdeps finds, M[,M...]. */
    @Parameter(property = "ostrel.addModules")
    private String addModules;

    /** Links the installed JDK in place of a copy: quick, for development. */
    @Parameter(property = "ostrel.linkRuntime", defaultValue = "false")
    private boolean linkRuntime;

    /**
     * jlink compresses the runtime's classes: smaller, each class outside the class-data
     * archive inflated as it loads.
     */
    @Parameter(property = "ostrel.compress", defaultValue = "false")
    private boolean compress;

    /** Links the runtime anew even when ostrel's cache of runtimes holds one, and keeps none. */
    @Parameter(property = "ostrel.noCache", defaultValue = "false")
    private boolean noCache;

    /** CFBundleIdentifier; default: ostrel's, app.ostrel.NAME. */
    @Parameter(property = "ostrel.identifier")
    private String identifier;

    /** X[.Y[.Z]]; default: the leading numbers of the project's version (1.2 of 1.2-SNAPSHOT). */
    @Parameter(property = "ostrel.version")
    private String version;

    /** The icon: square PNGs of 16 to 4096 pixels, of different sizes, or one .icns file. */
    @Parameter
    private List<File> icons;

    /** A splash screen image. */
    @Parameter(property = "ostrel.splash")
    private File splash;

    /** The launcher executable; default: ostrel-launcher beside ostrel. */
    @Parameter(property = "ostrel.launcher")
    private File launcher;

    /** macOS: the signing identity. */
    @Parameter(property = "ostrel.sign")
    private String sign;

    /** The entitlements of the launcher and the bundle when signing. */
    @Parameter(property = "ostrel.entitlements")
    private File entitlements;

    /** Replaces an existing NAME.app, as every build does. */
    @Parameter(property = "ostrel.force", defaultValue = "true")
    private boolean force;

    /** Skips the check that the bundle starts. */
    @Parameter(property = "ostrel.noVerify", defaultValue = "false")
    private boolean noVerify;

    /** Progress names every module the runtime gets and why, and every missing package. */
    @Parameter(property = "ostrel.verbose", defaultValue = "false")
    private boolean verbose;

    /** A property list whose top-level keys are merged into Info.plist. */
    @Parameter(property = "ostrel.infoPlist")
    private File infoPlist;

    /** Kinds of document the application opens, NAME:EXT[,EXT...][:ROLE]. */
    @Parameter
    private List<String> documentTypes;

    /** URL schemes that open the application. */
    @Parameter
    private List<String> urlSchemes;

    /** LSApplicationCategoryType, for example public.app-category.developer-tools. */
    @Parameter(property = "ostrel.category")
    private String category;

    /** NSHumanReadableCopyright. */
    @Parameter(property = "ostrel.copyright")
    private String copyright;

    /** Makes a start-up cache with a training run. */
    @Parameter(property = "ostrel.startupCache", defaultValue = "false")
    private boolean startupCache;

    /** Arguments of the training run. */
    @Parameter
    private List<String> trainingArgs;

    /** Seconds after which the training run is killed. */
    @Parameter(property = "ostrel.trainingTimeout")
    private Integer trainingTimeout;

    /** Seconds after which the training run is ended with SIGTERM. */
    @Parameter(property = "ostrel.trainingDuration")
    private Integer trainingDuration;

    private static final Pattern LEADING_VERSION = Pattern.compile("\\d+(\\.\\d+){0,2}");

    @Override
    protected String command() {
        return "bundle";
    }

    @Override
    protected List<String> arguments() throws MojoFailureException {
        List<File> files = applicationFiles();
        Options options = new Options();
        options.add("--name", name != null ? name : project.getName());
        options.add("--dest", dest);
        if (mainClass == null && mainJar == null && mainModule == null) {
            options.add("--main-class", manifestMainClass(files.get(0)));
        }
        options.add("--main-class", mainClass);
        options.add("--main-jar", mainJar);
        options.add("--main-module", mainModule);
        options.addEach(mainModule != null ? "--module-path" : "--input", files);
        options.addEach("--input", inputs);
        options.addEach("--module-path", modulePaths);
        options.addEach("--java-option", javaOptions);
        options.addEach("--arg", arguments);
        options.add("--runtime", runtime);
        options.add("--add-modules", addModules);
        options.flag("--link-runtime", linkRuntime);
        options.flag("--compress", compress);
        options.flag("--no-cache", noCache);
        options.add("--identifier", identifier);
        options.add("--version", version != null ? version : bundleVersion(project.getVersion()));
        options.addEach("--icon", icons);
        options.add("--splash", splash);
        options.add("--launcher", launcher);
        options.add("--sign", sign);
        options.add("--entitlements", entitlements);
        options.flag("--force", force);
        options.flag("--no-verify", noVerify);
        options.flag("--verbose", verbose);
        options.add("--info-plist", infoPlist);
        options.addEach("--document-type", documentTypes);
        options.addEach("--url-scheme", urlSchemes);
        options.add("--category", category);
        options.add("--copyright", copyright);
        options.flag("--startup-cache", startupCache);
        options.addEach("--training-arg", trainingArgs);
        options.add("--training-timeout", trainingTimeout);
        options.add("--training-duration", trainingDuration);
        return options.list();
    }

    /**
     * The project's jar, then its dependencies of compile and runtime scope in Maven's order;
     * without the jar when it is the main jar, which ostrel takes apart from the inputs.
     */
    private List<File> applicationFiles() throws MojoFailureException {
        File jar = project.getArtifact().getFile();
        if (jar == null || !jar.exists()) {
            throw new MojoFailureException("ostrel bundle: the project's jar is not built: run the "
                    + "goal in the package phase or later (mvn package), where it is bound by default");
        }
        List<File> files = new ArrayList<>();
        if (mainJar == null || !sameFile(mainJar, jar)) {
            files.add(jar);
        }
        for (Artifact artifact : project.getArtifacts()) {
            if (artifact.getArtifactHandler().isAddedToClasspath() && artifact.getFile() != null) {
                files.add(artifact.getFile());
            }
        }
        return files;
    }

    /** The Main-Class of jar's manifest; refused when it has none, naming what to set. */
    private static String manifestMainClass(File jar) throws MojoFailureException {
        String found = null;
        if (jar.isFile()) {
            try (JarFile file = new JarFile(jar, false)) {
                Manifest manifest = file.getManifest();
                if (manifest != null) {
                    found = manifest.getMainAttributes().getValue("Main-Class");
                }
            } catch (IOException e) {
                throw new MojoFailureException("ostrel bundle: cannot read the manifest of "
                        + jar + ": " + e.getMessage());
            }
        }
        if (found == null || found.isBlank()) {
            throw new MojoFailureException("ostrel bundle: no main class: set <mainClass> in the "
                    + "plugin's configuration, or Main-Class in the manifest of " + jar.getName()
                    + " (maven-jar-plugin's <archive><manifest><mainClass>)");
        }
        return found.trim();
    }

    /** X[.Y[.Z]] from the leading numbers of a Maven version: 1.2 of 1.2-SNAPSHOT. */
    static String bundleVersion(String mavenVersion) throws MojoFailureException {
        Matcher matcher = LEADING_VERSION.matcher(mavenVersion);
        if (!matcher.lookingAt()) {
            throw new MojoFailureException("ostrel bundle: the project's version \"" + mavenVersion
                    + "\" does not begin with a number: set <version>X[.Y[.Z]]</version> in the "
                    + "plugin's configuration");
        }
        return matcher.group();
    }

    private static boolean sameFile(File a, File b) {
        try {
            return a.getCanonicalFile().equals(b.getCanonicalFile());
        } catch (IOException e) {
            return a.getAbsoluteFile().equals(b.getAbsoluteFile());
        }
    }
}
