// tallymere-bare-parse: the limit a whole tallymere-cli process is measured
// against (bench/process-pairs.sh). It starts, parses every number of FILE
// with fast_float on --threads threads, each over one range of the file,
// prints the line count and the sum, and exits: the least any reader of the
// file must do.
#include "BareParse.h"
#include "BenchArguments.h"
#include "common/CpuBudget.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{
        "Parses every number of a CODA file with fast_float and nothing more",
        "tallymere-bare-parse"};
    std::string file;
    unsigned threads = 0;
    app.Add("FILE", file, "The file to parse").Required();
    app.Add("--threads", threads,
            "Threads, each parsing one range of the file (default 0: one per CPU of the "
            "affinity mask)")
        .Range(0U, 1024U);
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    try {
        const tallymere::bench::BareParseResult bare = tallymere::bench::BareParseOnThreads(
            file, threads > 0 ? threads : tallymere::AffinityCpuCount());
        std::printf("%lld lines, sum %.17g\n", static_cast<long long>(bare.lines), bare.sum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
