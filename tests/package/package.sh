# Where the package checks find their package: sourced by tests/package/*.sh, which take
# BUILD_DIR and VERSION as their first two arguments.
build_dir=$(cd "$1" && pwd)
version=$2
deb="$build_dir/plumquist_${version}_$(dpkg --print-architecture).deb"
# The package unpacked as dpkg would install it, with this folder standing for /.
root="$build_dir/package-check/root"
