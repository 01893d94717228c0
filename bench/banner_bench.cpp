// SPDX-License-Identifier: Apache-2.0
// The console banner: decoding the embedded logo and drawing it as text,
// against decoding alone.

#include <benchmark/benchmark.h>

#include "answer_fixture.hpp"
#include "console/banner.hpp"
#include "console/jpeg_decoder.hpp"
#include "console/logo.hpp"
#include "term/output.hpp"

namespace quillmar::bench {
namespace {

void banner_decode_and_render(benchmark::State& state) {
    NullStream out, err;
    term::Output output(out, err, true);  // colour: the larger drawing
    for (auto _ : state)
        console::write_banner(output, console::logo_jpeg());
}
BENCHMARK(banner_decode_and_render)->Unit(benchmark::kMicrosecond);

void jpeg_decode_only(benchmark::State& state) {
    for (auto _ : state) {
        auto image = console::decode_jpeg(console::logo_jpeg());
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(jpeg_decode_only)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmar::bench

BENCHMARK_MAIN();
