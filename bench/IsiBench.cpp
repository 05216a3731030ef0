// tallymere-isi-bench: how long the exact I&SI search takes to prove its
// orders optimal on simulated win matrices, dense and sparse, of 20 to 40
// individuals (and on any win matrices named on the command line).
//
//   tallymere-isi-bench [--seconds S] [--threads T] [--seeds K] [TABLE.csv...]
//
// Each simulated matrix: strengths from Normal(0, sd^2), then `contests`
// contests per individual between uniformly drawn pairs, decided by the
// logistic model. A small sd makes a flat hierarchy with many cycles (the
// hard case for the search); few contests per individual leave most dyads
// unknown. Prints per matrix its dyads, I, SI, the count of optimal orders,
// whether proven and the wall time.

#include "BenchArguments.h"
#include "SimulatedWinMatrix.h"
#include "hierarchy/IsiOrder.h"
#include "input/ContestTable.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace
{

using namespace tallymere;

void Bench(const std::string& name, const WinMatrix& matrix, const IsiSettings& settings)
{
    const DyadCounts dyads = CountDyads(matrix);
    const auto start = std::chrono::steady_clock::now();
    const IsiOrders found = FindIsiOrders(matrix, settings);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%-28s n=%2d dominance %3d tied %3d unknown %3d  I=%3lld SI=%5lld  orders %s  %s  "
                "%.3f s\n",
                name.c_str(), matrix.individuals, dyads.dominance, dyads.tied, dyads.unknown,
                static_cast<long long>(found.cost.inconsistencies),
                static_cast<long long>(found.cost.strength), found.orderCount.c_str(),
                found.proven
                    ? "proven"
                    : ("NOT proven, I >= " + std::to_string(found.inconsistencyBound)).c_str(),
                took.count());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    tallymere::BenchArguments app{"Times the exact I&SI search"};
    IsiSettings settings;
    int seeds = 3;
    std::vector<std::string> tables;
    app.Add("--seconds", settings.seconds, "Time limit of each search (60)");
    app.Add("--threads", settings.threads, "Threads (0: all usable CPUs)");
    app.Add("--seeds", seeds, "Simulated matrices of each kind (3)");
    app.Add("TABLE", tables, "Win matrices or contest lists to time as well");
    if (const auto exit = app.Parse(argc, argv))
        return *exit;
    for (const std::string& path : tables) {
        const ContestTable table = ReadContestTableFile(path);
        Bench(path.substr(path.find_last_of('/') + 1), WinMatrixOf(table), settings);
    }
    struct Kind {
        const char* name;
        double sd;
        int contestsEach;
    };
    const Kind kinds[] = {{"steep-dense", 2.0, 40},
                          {"flat-dense", 0.5, 40},
                          {"flat-sparse", 0.7, 6},
                          {"steep-sparse", 2.0, 4}};
    for (int n : {20, 30, 40})
        for (const Kind& kind : kinds)
            for (int seed = 1; seed <= seeds; ++seed)
                Bench(std::string(kind.name) + " seed " + std::to_string(seed),
                      bench::SimulatedWinMatrix(n, kind.sd, kind.contestsEach,
                                                static_cast<std::uint64_t>(1000 * n + seed)),
                      settings);
    return 0;
}
