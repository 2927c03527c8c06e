# Sourced by the benchmarks: makes the release build in build-release (CMake, Ninja) of the
# programs named, without the tests, and prints its bin directory.
releaseBuild() {
    local repository
    repository=$(readlink -f "$(dirname "${BASH_SOURCE[0]}")/..")
    cmake -S "$repository" -B "$repository/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$repository/build-release" --target "$@" -j 6 >/dev/null
    echo "$repository/build-release/bin"
}
