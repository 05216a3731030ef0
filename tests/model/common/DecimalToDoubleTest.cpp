/*
 * Checks the reading of decimal text into doubles and of iteration numbers into ints, by fixed
 * examples and by comparison with strtold. TokenMaker produces random or boundary tokens,
 * ReferenceComparison passes each to both DecimalToDouble and Reference, and ExpectNoMismatch
 * reports the tally once the loops are done. The expected double is the one reached in two
 * roundings, first to long double and then to double, which now and then differs from what strtod
 * gives. The tests that need this difference rely on a long double with a 64-bit mantissa, as on
 * x86 Linux.
 */
#include "common/DecimalToDouble.h"

#include <bit>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

namespace tallymere
{
namespace
{

// What the stored sample must be: the token read by strtold in the C locale
// and rounded to double. nullopt when strtold does not read the whole token
// or the double is not finite.
std::optional<double> Reference(const std::string& token)
{
    // Created once and kept for the life of the process, since a locale per token would be costly
    // over millions of calls. Passing it explicitly keeps the reference independent of setlocale.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    const long double extended = strtold_l(token.c_str(), &end, classic);
    // The second rounding. A value that fits long double but not double, such as 1e400, becomes
    // infinite here and is refused below.
    const auto rounded = static_cast<double>(extended);
    // The empty token needs its own test: strtold then leaves `end` at the start, which is also
    // the end of the text. strtold accepts hex and leading spaces too, so only tokens of decimal
    // shape should be compared with this reference.
    if (token.empty() || end != token.c_str() + token.size() || !std::isfinite(rounded))
        return std::nullopt;
    return rounded;
}

std::string Hex(double value)
{
    // The %a form shows a double exactly, so mismatches in the last bit are visible; its longest
    // output, about 24 characters, fits easily.
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// Compares every token with the reference bit for bit (so -0.0 and 0.0
// differ) and reports the first few mismatches.
class ReferenceComparison
{
public:
    void Check(const std::string& token)
    {
        ++checked_;
        const std::optional<double> expected = Reference(token);
        const std::optional<double> actual = DecimalToDouble(token);
        // Two refusals count as agreement. The values are dereferenced only when `expected` holds
        // one and, by the test before, `actual` does too.
        const bool same = expected.has_value() == actual.has_value() &&
                          (!expected || std::bit_cast<std::uint64_t>(*expected) ==
                                            std::bit_cast<std::uint64_t>(*actual));
        if (same)
            return;
        // Every mismatch is counted, but only the first ten are spelled out, so that a broad
        // failure does not build a huge message.
        if (++mismatches_ <= 10)
            examples_ += "\n  " + token + ": expected " + (expected ? Hex(*expected) : "none") +
                         ", got " + (actual ? Hex(*actual) : "none");
    }

    // Call it after the last Check. The minimum guards against a loop that was cut down or never
    // ran, which would otherwise pass with no mismatches.
    void ExpectNoMismatch(std::size_t minimumChecked) const
    {
        EXPECT_GE(checked_, minimumChecked);
        EXPECT_EQ(mismatches_, 0U) << "of " << checked_ << " tokens:" << examples_;
    }

private:
    std::size_t checked_ = 0;
    std::size_t mismatches_ = 0;
    std::string examples_;
};

// Random tokens of the shapes found in CODA files and around them.
class TokenMaker
{
public:
    explicit TokenMaker(std::uint64_t seed) : random_(seed) {}

    int Uniform(int low, int high)
    {
        // Both ends are included.
        return std::uniform_int_distribution<int>(low, high)(random_);
    }
    bool Chance(int percent) { return Uniform(1, 100) <= percent; }

    std::string Digits(int count, bool nonZeroFirst)
    {
        std::string digits;
        // Only the first digit is kept from being 0, so with `nonZeroFirst` all `count` digits are
        // significant.
        for (int i = 0; i < count; ++i)
            digits += static_cast<char>('0' + Uniform(i == 0 && nonZeroFirst ? 1 : 0, 9));
        return digits;
    }

    // "", "-" or "+", and now and then leading zeros.
    std::string Sign()
    {
        // Of ten equally likely picks, 0 to 4 give no sign, 5 to 8 a minus and 9 a plus.
        const int pick = Uniform(0, 9);
        return pick < 5 ? "" : pick < 9 ? "-" : "+";
    }

    std::string Exponent(int exponent)
    {
        std::string text = Chance(50) ? "e" : "E";
        if (exponent < 0)
            text += '-';
        else if (Chance(30))
            text += '+';
        // The sign is already written, so padding zeros go between it and the figure: -5 can
        // become "e-005".
        const std::string digits = std::to_string(std::abs(exponent));
        if (Chance(40))
            text += std::string(static_cast<std::size_t>(Uniform(1, 3)), '0');
        return text + digits;
    }

    // The significant digits with a point placed `pointAt` digits from the
    // left (0 or less: leading zeros after the point; more than the digits:
    // trailing zeros).
    std::string Place(const std::string& digits, int pointAt)
    {
        // With the digits 123456, `pointAt` -2 gives 0.00123456 (or .00123456), 2 gives 12.3456,
        // and 8 gives 12345600, at times with a bare point at the end. At exactly 6 no zeros are
        // added.
        const int count = static_cast<int>(digits.size());
        if (pointAt <= 0)
            return (Chance(20) ? "" : "0") + std::string(".") +
                   std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
        if (pointAt >= count)
            return digits + std::string(static_cast<std::size_t>(pointAt - count), '0') +
                   (Chance(30) ? "." : "");
        return digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
               digits.substr(static_cast<std::size_t>(pointAt));
    }

    std::string LeadingZeros() { return Chance(10) ? std::string(Uniform(1, 4), '0') : ""; }

    // 1.23456E-6 as WinBUGS writes it.
    std::string SixDigitsScientific()
    {
        const std::string digits = Digits(6, true);
        return Sign() + LeadingZeros() + digits.substr(0, 1) + "." + digits.substr(1) +
               Exponent(Uniform(-30, 30));
    }

    std::string SixDigitsPlain()
    {
        // The point positions run from eight zeros after the point (0.00000000123456) to six zeros
        // after the digits (123456000000).
        return Sign() + LeadingZeros() + Place(Digits(6, true), Uniform(-8, 12));
    }

    // 1 to 25 digits, exponents over the whole range of extended precision
    // and beyond, so that some tokens overflow or underflow.
    std::string AnyLength()
    {
        const int count = Uniform(1, 25);
        // One token in five draws from the wide range, past the limits of long double near 1e4932;
        // the others stay around those of double, near 1e-324 and 1e308.
        const int exponent = Chance(80) ? Uniform(-350, 330) : Uniform(-5100, 5100);
        return Sign() + LeadingZeros() + Place(Digits(count, Chance(90)), Uniform(-3, count + 2)) +
               Exponent(exponent);
    }

    // A decimal close to the midpoint between a double and the next one,
    // where rounding through extended precision and rounding straight to
    // double part ways. Now and then the double is subnormal.
    std::string NearRoundingBoundary()
    {
        // The bit patterns of non-negative doubles are ordered as their values, so this range
        // holds only finite ones. Stopping one short of DBL_MAX keeps the next double finite as
        // well.
        std::uint64_t bits = std::uniform_int_distribution<std::uint64_t>(
            0, std::bit_cast<std::uint64_t>(DBL_MAX) - 1)(random_);
        if (Chance(10))
            bits &= 0x000FFFFFFFFFFFFF; // subnormal
        const double low = std::bit_cast<double>(bits);
        // The midpoint of two neighbouring doubles needs one bit more than a double has, which a
        // 64-bit mantissa can hold. nextafter must get the double `low`: given a long double it
        // would step to the next extended value instead.
        const long double middle =
            (static_cast<long double>(low) + std::nextafter(low, INFINITY)) / 2; // exact
        char text[80];
        // 16 to 24 places after the point make 17 to 25 significant digits. Mostly too few to
        // write the midpoint in full, they leave the token slightly above or below it.
        std::snprintf(text, sizeof text, "%.*Le", Uniform(16, 24), middle);
        std::string token = text;
        // Nudge the last mantissa digit to either side now and then.
        const std::size_t last = token.find('e') - 1;
        // 0 and 9 are left alone because a step down or up from them would need a borrow or carry,
        // and could yield a character that is no digit.
        if (Chance(30) && token[last] > '0' && token[last] < '9')
            token[last] = static_cast<char>(token[last] + (Chance(50) ? 1 : -1));
        return token;
    }

private:
    std::mt19937_64 random_;
};

TEST(DecimalToDouble, ReadsTheDecimalForms)
{
    EXPECT_EQ(DecimalToDouble("1.25"), 1.25);
    // The L suffix matters: the literal is rounded to long double first and then to double, the
    // same two steps that are expected of the function.
    EXPECT_EQ(DecimalToDouble("-0.3"), static_cast<double>(-0.3L));
    EXPECT_EQ(DecimalToDouble("2.5E-3"), static_cast<double>(2.5e-3L));
    EXPECT_EQ(DecimalToDouble("1."), 1.0);
    EXPECT_EQ(DecimalToDouble(".5"), 0.5);
    EXPECT_EQ(DecimalToDouble("-.5"), -0.5);
    EXPECT_EQ(DecimalToDouble("+007"), 7.0);
    EXPECT_EQ(DecimalToDouble("1e+0003"), 1000.0);
    // The exponent does not fit 64 bits, yet a zero mantissa makes the value 0 whatever the
    // exponent.
    EXPECT_EQ(DecimalToDouble("0e99999999999999999999"), 0.0);
    EXPECT_EQ(DecimalToDouble(std::string(60, '0') + "1.5"), 1.5);
    const std::optional<double> negativeZero = DecimalToDouble("-0.000");
    ASSERT_TRUE(negativeZero);
    // -0.0 == 0.0 holds, so only signbit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(*negativeZero));
}

// These are stated outright and not compared with Reference, because strtold reads some of them:
// "0x10" as 16 and " 1" as 1. The last token is a digit one outside ASCII.
TEST(DecimalToDouble, RejectsEverythingButDecimals)
{
    for (const char* token :
         {"",         "+",    "-",     ".",        "+.",    "-.e5", "e5",   "E5",  "1e",
          "1e+",      "1E-",  "1e5.0", "1.2.3",    "1,5",   "--1",  "+-1",  " 1",  "1 ",
          "1\t",      "1d5",  "1.5f",  "1e5x",     "nan",   "NaN",  "-nan", "inf", "-inf",
          "Infinity", "0x10", "0x1p3", "0X1.8P+1", "1_000", "١"}) {
        EXPECT_FALSE(DecimalToDouble(token)) << '"' << token << '"';
    }
}

TEST(DecimalToDouble, RejectsValuesWhoseDoubleIsNotFinite)
{
    // 1e400 still fits long double and overflows only in the step to double, while 1e4933 is
    // beyond both. 1.797693134862315808e308 lies just above the midpoint between DBL_MAX and
    // 2^1024 and so rounds up to infinity.
    for (const char* token : {"1e400", "-1e400", "1e99999", "1e4933", "1e99999999999999999999",
                              "1.797693134862315808e308", "180e306"}) {
        EXPECT_FALSE(DecimalToDouble(token)) << token;
    }
    EXPECT_EQ(DecimalToDouble("1.7976931348623157e308"), DBL_MAX);
}

TEST(DecimalToDouble, UnderflowBecomesSubnormalOrSignedZero)
{
    EXPECT_EQ(DecimalToDouble("4.9406564584124654e-324"),
              std::numeric_limits<double>::denorm_min());
    // The smallest subnormal is about 4.94e-324 and half of it about 2.47e-324: 2.5e-324 rounds up
    // to it, 2e-324 down to zero.
    EXPECT_EQ(DecimalToDouble("2.5e-324"), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(DecimalToDouble("2e-324"), 0.0);
    const std::optional<double> tiny = DecimalToDouble("-1e-99999");
    ASSERT_TRUE(tiny);
    EXPECT_EQ(*tiny, 0.0);
    EXPECT_TRUE(std::signbit(*tiny));
}

TEST(DecimalToDouble, RoundsThroughExtendedPrecisionNotStraightToDouble)
{
    // Rounding these straight to double (strtod) gives the next double up.
    for (const char* token : {"9.97220e-6", "6.63857e-8", "1.00000000000000011103"}) {
        const std::optional<double> value = DecimalToDouble(token);
        ASSERT_TRUE(value) << token;
        EXPECT_EQ(*value, static_cast<double>(std::strtold(token, nullptr))) << token;
        // Proves that the token tells the two ways of rounding apart; without this the check above
        // could pass for either.
        EXPECT_NE(*value, std::strtod(token, nullptr)) << token;
    }
}

TEST(DecimalToDouble, MatchesStrtoldOnMillionsOfTokens)
{
    ReferenceComparison comparison;
    TokenMaker maker(20240611);
    for (int i = 0; i < 1'000'000; ++i)
        comparison.Check(maker.SixDigitsScientific());
    for (int i = 0; i < 800'000; ++i)
        comparison.Check(maker.SixDigitsPlain());
    for (int i = 0; i < 600'000; ++i)
        comparison.Check(maker.AnyLength());
    for (int i = 0; i < 400'000; ++i)
        comparison.Check(maker.NearRoundingBoundary());
    // The sum of the four loops, so each must run in full.
    comparison.ExpectNoMismatch(2'800'000);
}

TEST(DecimalToDouble, MatchesStrtoldAtTheEdgesOfTheFastRoute)
{
    // 19 and 20 significant digits, powers of ten up to 10^27 and beyond,
    // leading zeros that do not count as significant digits.
    ReferenceComparison comparison;
    TokenMaker maker(7);
    // 81 exponents, 21 lengths, 20 trials and 3 forms make 102060 tokens, which covers the minimum
    // below. The 25 zeros in front of the third form exceed the digit limit by themselves, so
    // counting them as significant would show.
    for (int exponent = -40; exponent <= 40; ++exponent) {
        for (int digits = 1; digits <= 21; ++digits) {
            for (int trial = 0; trial < 20; ++trial) {
                const std::string mantissa = maker.Digits(digits, true);
                comparison.Check(mantissa + "e" + std::to_string(exponent));
                comparison.Check("-0.000" + mantissa + "E" + std::to_string(exponent));
                comparison.Check(std::string(25, '0') + mantissa + "e" + std::to_string(exponent));
            }
        }
    }
    // Among these are the largest 19-digit number and the neighbours 2^64 - 1 and 2^64, where a
    // 64-bit mantissa is full. 10^27 is the last power of ten that long double holds exactly,
    // since 5^27 fits 64 bits and 5^28 does not.
    for (const char* token : {"9999999999999999999", "18446744073709551615", "18446744073709551616",
                              "9223372036854775808", "1e27", "1e28", "1e-27", "1e-28",
                              "9999999999999999999e27", "9999999999999999999e-27"}) {
        comparison.Check(token);
    }
    comparison.ExpectNoMismatch(100'000);
}

TEST(DecimalToDouble, IgnoresADecimalCommaInTheProcessLocale)
{
    // Copied into a string because a later setlocale may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* comma = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            comma = name;
            break;
        }
    }
    // Each attempt failed, and a failed setlocale changes nothing, so skipping here leaves no
    // locale to restore.
    if (comma == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // Long tokens take the strtold route, which is the one a locale could sway.
    const std::optional<double> longToken = DecimalToDouble("1.50000000000000000000000000001");
    const std::optional<double> shortToken = DecimalToDouble("2.5");
    // In such a locale strtold itself would take this comma as the decimal point, yet the token
    // must still be refused.
    const std::optional<double> commaToken = DecimalToDouble("1,0000000000000000000000000001");
    // The locale belongs to the whole process. It is restored after the three calls and before any
    // check, so that neither the reports nor later tests run with a decimal comma.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(longToken, 1.5) << comma;
    EXPECT_EQ(shortToken, 2.5) << comma;
    EXPECT_FALSE(commaToken) << comma;
}

TEST(ParseIterationNumber, AcceptsSigned32BitDecimalsOnly)
{
    struct Case {
        const char* token;
        std::optional<int> expected;
    };
    // The lower limit is one further from zero than the upper, so -2147483648 is valid while
    // 2147483648 is not. Leading zeros do not count towards the range, however long the token.
    const Case cases[] = {
        {"0", 0},
        {"1001", 1001},
        {"+5", 5},
        {"-17", -17},
        {"2147483647", 2147483647},
        {"-2147483648", std::numeric_limits<int>::min()},
        {"00000000000000000000000000000042", 42},
        {"-0000000000002147483648", std::numeric_limits<int>::min()},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {"12a", std::nullopt},
        {"--1", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIterationNumber(c.token), c.expected) << '"' << c.token << '"';
}

} // namespace
} // namespace tallymere
