// SPDX-License-Identifier: Apache-2.0
/* The start-up baseline: a C program that prints one line on standard error,
   as `quillmar version` does, built twice: linked dynamically (the usual C
   program) and statically (the least a program can cost to start). */

#include <stdio.h>

int main(void) {
    fputs("Quillmar " QUILLMAR_VERSION "\n", stderr);
    return 0;
}
