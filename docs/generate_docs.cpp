// SPDX-License-Identifier: Apache-2.0
// Writes the manual pages of `quillmar` and `quillmar_bin` and the completion
// scripts into one folder, for the build and the packages:
//   quillmar_generate_docs <folder>
// Fails (status 1, message on standard error) when a file cannot be written.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "reference_text.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quillmar_generate_docs <folder>\n";
        return 2;
    }
    using namespace quillmar::docs;
    const std::string folder = argv[1];
    const std::pair<std::string, std::string> files[] = {
        {"quillmar.1", man_page()},           {"quillmar_bin.1", engine_man_page()},
        {"quillmar.bash", bash_completion()}, {"_quillmar", zsh_completion()},
        {"quillmar.fish", fish_completion()},
    };
    for (const auto& [name, text] : files) {
        std::ofstream file(folder + "/" + name, std::ios::binary);
        file << text;
        if (!file.flush()) {
            std::cerr << "cannot write " << folder << "/" << name << "\n";
            return 1;
        }
    }
    return 0;
}
