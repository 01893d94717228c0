// SPDX-License-Identifier: Apache-2.0
// Peak heap use while one 10 MB answer is decoded and printed. The global
// allocation functions are replaced by counting ones (each block carries its
// size in front), so the figures are bytes requested from the heap,
// independent of the operating system: what decoding and printing add above
// the answer line, and the peak with the line itself counted.

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "answer_fixture.hpp"
#include "net/print_response.hpp"
#include "net/response.hpp"
#include "term/output.hpp"

namespace {

constexpr std::size_t k_header = alignof(std::max_align_t);

std::atomic<std::size_t> g_in_use{0};
std::atomic<std::size_t> g_peak{0};

void* counted_allocate(std::size_t size) {
    void* block = std::malloc(size + k_header);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = g_in_use.fetch_add(size) + size;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + k_header;
}

void counted_free(void* pointer) {
    if (pointer == nullptr) return;
    void* block = static_cast<char*>(pointer) - k_header;
    g_in_use.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

}  // namespace

void* operator new(std::size_t size) { return counted_allocate(size); }
void* operator new[](std::size_t size) { return counted_allocate(size); }
void operator delete(void* pointer) noexcept { counted_free(pointer); }
void operator delete[](void* pointer) noexcept { counted_free(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { counted_free(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { counted_free(pointer); }

int main() {
    using namespace quillmar;
    const std::string answer = bench::make_large_answer(bench::k_large_answer_bytes);
    bench::NullStream out, err;
    term::Output output(out, err, false);

    const std::size_t before = g_in_use.load();
    g_peak = before;
    net::Response response = net::interpret_answer(answer);
    const std::size_t after_decode = g_peak.load() - before;
    net::print_response(response, output);
    const std::size_t peak = g_peak.load() - before;

    const double line = static_cast<double>(answer.size());
    std::printf("answer line:                         %8.1f MB\n", megabytes(answer.size()));
    std::printf("peak heap above it, decoding:        %8.3f MB\n", megabytes(after_decode));
    std::printf("peak heap above it, decode + print:  %8.3f MB (%.3f x the line)\n",
                megabytes(peak), static_cast<double>(peak) / line);
    std::printf("peak heap with the line:             %8.1f MB (%.2f x the line)\n",
                megabytes(answer.capacity() + peak),
                static_cast<double>(answer.capacity() + peak) / line);
    return 0;
}
