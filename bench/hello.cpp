// The start-up baseline: a C++ program that prints one line the way
// `quillmar version` does (through the standard streams, on standard error),
// built with the same compiler and flags.

#include <iostream>

int main() {
    std::cerr << "quillmar 1.1.12\n";
    return 0;
}
