#pragma once
// Every failure the program reports derives from kestrova::Error; what() is
// the French message that the console shows unchanged.
#include <stdexcept>
#include <string>

namespace kestrova {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kestrova
