// SPDX-License-Identifier: Apache-2.0
#pragma once

// The argument and environment vectors execve takes, built from texts that
// this object keeps alive.

#include <map>
#include <string>
#include <vector>

namespace quillmar::testing {

class ExecArguments {
public:
    ExecArguments(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment) {
        m_texts.push_back(program);
        m_texts.insert(m_texts.end(), arguments.begin(), arguments.end());
        for (const auto& [key, value] : environment)
            m_env_texts.push_back(key + "=" + value);
        for (auto& text : m_texts)
            m_argv.push_back(text.data());
        m_argv.push_back(nullptr);
        for (auto& text : m_env_texts)
            m_envp.push_back(text.data());
        m_envp.push_back(nullptr);
    }
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    char* const* argv() const { return m_argv.data(); }
    char* const* envp() const { return m_envp.data(); }

private:
    std::vector<std::string> m_texts;
    std::vector<std::string> m_env_texts;
    std::vector<char*> m_argv;
    std::vector<char*> m_envp;
};

}  // namespace quillmar::testing
