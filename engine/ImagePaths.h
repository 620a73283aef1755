#pragma once

#include <string>

// The path forms the image handler works with, image paths ("/"-separated)
// and local paths.
namespace image_paths {

// On Windows "\" separates like "/"; elsewhere it is a character of a name.
std::string replace_backslashes(std::string s);
// Image path for the adds: "\" to "/", a leading "/" when missing; nothing else.
std::string normalise_add_image_path(const std::string& path);
// Image path for extraction: "\" to "/", empty components dropped, one leading "/".
std::string normalise_extract_image_path(const std::string& path);
// Lexical normalisation of a local path: repeated and trailing separators and
// "." removed, "x/.." folded; "" becomes ".".
std::string normalise_local_path(const std::string& path);
std::string last_component(const std::string& path);

} // namespace image_paths
