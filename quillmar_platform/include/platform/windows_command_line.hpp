// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a list of words becomes one Windows command line. Pure text work, so
// it is compiled and tested on every platform.

#include <span>
#include <string>

namespace quillmar::platform {

// Joins the words with blanks, quoting each as the Microsoft C run time's
// argument splitting expects: a word that is empty or holds a blank, tab,
// line feed, vertical tab or double quote is put in double quotes, with its
// quotes and the backslashes before them escaped.
std::string windows_command_line(std::span<const std::string> words);

}  // namespace quillmar::platform
