// Prints what became of a graph, for a program (one JSON line) or for a person.
#pragma once

#include "host/Run.h"

#include <iosfwd>
#include <string>

namespace VeltoHost {

void PrintJson(std::ostream& out, const std::string& name, const RunResult& result);
void PrintJsonError(std::ostream& out, const std::string& name, const std::string& error);
void PrintText(std::ostream& out, const std::string& name, Graph& graph, const RunResult& result);

} // namespace VeltoHost
