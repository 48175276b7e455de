// Reads a graph from its JSON form, which docs/graph-files.md describes.
#pragma once

#include "host/Graph.h"

#include <filesystem>

namespace VeltoHost {

// Throws HostError, whose text names the file and the place in it.
Graph ReadGraphFile(const std::filesystem::path& path);

} // namespace VeltoHost
