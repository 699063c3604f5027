// The engine shared library: every platform folder linked whole into one library.
// This file gives the library a translation unit of its own.
namespace engine_detail {
int engineLinked = 1;
}
