# Homebrew formula for ostrel and its launcher, built with CMake from a source archive.
# scripts/source-archive makes the archive of a checkout and a copy of this file whose url and
# sha256 name it; the two lines below are placeholders that it replaces.
class Ostrel < Formula
  desc "Bundles a Java application as a macOS application with a native launcher"
  homepage "https://ostrel.invalid/"
  url "https://ostrel.invalid/ostrel-0.1.0.tar.gz"
  sha256 "0000000000000000000000000000000000000000000000000000000000000000"

  depends_on "cmake" => :build
  depends_on "pkgconf" => :build
  # ostrel reads jars with the libarchive that macOS ships, which comes without headers: these
  # are the keg-only libarchive's.
  depends_on "libarchive" => :build
  # Info.plist is read and written with libplist, jars whose native code is signed written anew
  # with libzip.
  depends_on "libplist"
  depends_on "libzip"
  # The test bundles an application with this JDK's runtime.
  depends_on "openjdk" => :test

  def install
    # PNG icons need stb's image headers, which Homebrew does not package: this ostrel takes
    # .icns icons.
    system "cmake", "-S", ".", "-B", "build", "-DOSTREL_BUILD_TESTS=OFF", "-DOSTREL_PNG_ICONS=OFF",
           "-DLibArchive_INCLUDE_DIR=#{Formula["libarchive"].opt_include}", *std_cmake_args
    system "cmake", "--build", "build", "--parallel"
    # bin/ostrel and bin/ostrel-launcher, side by side: ostrel bundle copies the launcher it
    # finds beside itself into every bundle.
    system "cmake", "--install", "build"
  end

  test do
    assert_match "ostrel #{version}", shell_output("#{bin}/ostrel --version")

    jdk = Formula["openjdk"].opt_libexec/"openjdk.jdk/Contents/Home"
    (testpath/"Hello.java").write <<~JAVA
      public class Hello {
          public static void main(String[] args) {
              System.out.println("Hello from " + args[0]);
          }
      }
    JAVA
    system jdk/"bin/javac", "-d", testpath/"classes", testpath/"Hello.java"
    system bin/"ostrel", "bundle", "--name=Hello", "--dest=#{testpath}/out", "--runtime=#{jdk}",
           "--input=#{testpath}/classes", "--main-class=Hello", "--arg=a bundle"
    assert_equal "Hello from a bundle\n",
                 shell_output("#{testpath}/out/Hello.app/Contents/MacOS/Hello")
  end
end
