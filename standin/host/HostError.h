// How the host gives up on a graph: a bad file, or a plug-in that breaks the rules.
#pragma once

#include <sstream>
#include <stdexcept>

namespace VeltoHost {

class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename... Pieces>
[[noreturn]] void Fail(const Pieces&... pieces)
{
    std::ostringstream text;
    (text << ... << pieces);
    throw HostError(text.str());
}

} // namespace VeltoHost
