// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one exception this library throws: a condition after which the program
// cannot go on (no home folder). The process entry catches it, prints its
// text on standard error and ends with a failure status.

#include <stdexcept>

namespace quillmar::external_utils {

class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace quillmar::external_utils
