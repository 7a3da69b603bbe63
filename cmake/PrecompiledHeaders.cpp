// A library that holds only precompiled headers for the targets that reuse
// them (tests/CMakeLists.txt) needs one file to compile.
