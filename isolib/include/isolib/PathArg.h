#pragma once

#include <string>

namespace isolib {

// The name space a path is given in. Operations take exactly one path keyword.
enum class PathKind { iso_path, rr_path, joliet_path, udf_path };

struct PathArg {
    PathKind kind = PathKind::iso_path;
    std::string path;  // absolute, "/"-separated; "/" is the root
};

inline PathArg iso_path(std::string p) { return {PathKind::iso_path, std::move(p)}; }
inline PathArg rr_path(std::string p) { return {PathKind::rr_path, std::move(p)}; }
inline PathArg joliet_path(std::string p) { return {PathKind::joliet_path, std::move(p)}; }
inline PathArg udf_path(std::string p) { return {PathKind::udf_path, std::move(p)}; }

}  // namespace isolib
