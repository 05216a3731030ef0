#pragma once

// A slow Elo walk written from the rules in the README ("Elo ratings"),
// apart from the program's: names instead of numbers, one pass over the
// calendar, every rule spelt out where it applies. The tests hold the
// program's ratings against it.

#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tallymere::reference
{

struct Bout {
    int day; // 0 = first day of the sequence
    std::string winner;
    std::string loser;
    bool draw = false;
    double k = 100;
};

enum class Entry { Average, Bottom, BottomLow };

struct Walk {
    // day -> name -> rating at the end of that day, for those present
    std::vector<std::map<std::string, double>> byDay;
    std::vector<double> logTerms; // log P(winner) of the decided bouts, start values only
};

inline double NormalWinChance(double difference)
{
    return 0.5 * std::erfc(-difference / 400.0);
}

// `present[day]`: who is in the group that day.
inline Walk SlowElo(const std::vector<Bout>& bouts,
                    const std::vector<std::set<std::string>>& present, Entry entry,
                    double start = 1000)
{
    std::map<std::string, double> rating; // the current rating, once rated
    std::set<std::string> seen;           // present on the day of a bout after the first
    for (const std::string& name : present[0])
        rating[name] = start;
    const auto lowest = [&] {
        double low = INFINITY;
        for (const auto& [name, r] : rating)
            low = std::min(low, r);
        return low;
    };
    std::map<std::string, int> firstDay;
    for (int day = static_cast<int>(present.size()) - 1; day >= 0; --day)
        for (const std::string& name : present[static_cast<std::size_t>(day)])
            firstDay[name] = day;
    Walk walk;
    std::size_t next = 0;
    std::map<std::string, double> carried;
    for (int day = 0; day < static_cast<int>(present.size()); ++day) {
        for (; next < bouts.size() && bouts[next].day == day; ++next) {
            const Bout& bout = bouts[next];
            double bottomBefore = 0;
            if (next > 0) {
                for (const std::string& name : present[static_cast<std::size_t>(day)])
                    seen.insert(name);
                bottomBefore = lowest();
                std::vector<std::string> newcomers;
                for (const auto& [name, first] : firstDay)
                    if (first <= day && !rating.count(name))
                        newcomers.push_back(name);
                if (!newcomers.empty()) {
                    double value = bottomBefore;
                    if (entry == Entry::Average) {
                        double sum = 0;
                        int count = 0;
                        for (const std::string& name : seen)
                            if (rating.count(name)) {
                                sum += rating[name];
                                ++count;
                            }
                        value = std::nearbyint(sum / count);
                    }
                    for (const std::string& name : newcomers)
                        rating[name] = value;
                }
            }
            const double w = rating[bout.winner];
            const double l = rating[bout.loser];
            const double expected = NormalWinChance(w - l);
            const double gain = bout.k * ((bout.draw ? 0.5 : 1.0) - expected);
            rating[bout.winner] = std::nearbyint(w + gain);
            rating[bout.loser] = std::nearbyint(l - gain);
            if (entry == Entry::BottomLow && next == 0) {
                const double low = lowest();
                for (auto& [name, r] : rating)
                    if (r == start)
                        r = low;
            }
            if (entry != Entry::Average && next > 0) {
                const double low = lowest();
                for (auto& [name, r] : rating)
                    if (r == bottomBefore && name != bout.winner && name != bout.loser)
                        r = low;
            }
        }
        for (const auto& [name, r] : rating)
            carried[name] = r;
        std::map<std::string, double> today;
        for (const std::string& name : present[static_cast<std::size_t>(day)])
            if (carried.count(name))
                today[name] = carried[name];
        walk.byDay.push_back(today);
    }
    return walk;
}

} // namespace tallymere::reference
