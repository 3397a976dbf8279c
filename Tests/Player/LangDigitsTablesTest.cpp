// The digits numbers are written with when they need fifteen or more
// significant digits: every power of ten and its neighbours, fractions that
// never end, sums that miss their decimal, and doubles spread over the whole
// range from bit patterns. Each row names its input exactly (seventeen
// digits) so a differing row shows which double went wrong.

#include "Tests/Player/BehaviourTable.h"
#include "Tools/Fixtures/ActionCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace swf::action;

std::string exactLabel(double d)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", d);
    return text;
}

// The second player reaches the fifteenth digit through floating-point steps
// whose error grows with the exponent: past about 1e100 (and among the
// denormals) it drifts a digit low, and near a half in the sixteenth digit
// either way. Those rows say nothing about the rule and are left out, as is
// a value a few units below 1e-5, where its notation wavers.
bool showsTheRule(double d)
{
    const double a = std::fabs(d);
    if (a == 0)
        return true;
    if (a > 1e100 || a < 1e-100)
        return false;
    if (a < 1e-5 && a > 1e-5 * (1 - 1e-15))
        return false;
    char exact[48];
    std::snprintf(exact, sizeof exact, "%.24e", a);
    // The digits after the fifteenth, as a fraction of the last one kept.
    const double rest = std::strtod(std::string(exact + 16, 6).c_str(), nullptr) / 1e6;
    return std::fabs(rest - 0.5) > 0.12;
}

// One row per number: "<input>: <the player's text>".
BehaviourTable digitsTable(std::string name, std::vector<double> numbers)
{
    std::erase_if(numbers, [](double d) { return !showsTheRule(d); });
    return {std::move(name), versions5to8(), [numbers = std::move(numbers)](swf::SwfBuilder& movie, int) {
                swf::Actions a;
                for (double d : numbers)
                    a.push(std::string_view(exactLabel(d) + ": ")).push(d).op(StringAdd).trace();
                movie.doAction(a).showFrame();
            }};
}

double tenTo(int e)
{
    return std::strtod(("1e" + std::to_string(e)).c_str(), nullptr);
}

// Every power of ten a double holds, as the nearest double to it.
std::vector<double> powersOfTen()
{
    std::vector<double> out;
    for (int e = -323; e <= 308; ++e)
        out.push_back(tenTo(e));
    return out;
}

// The doubles either side of powers of ten and of the points where the
// notation changes, and a few the same digits away from them.
std::vector<double> nearBoundaries()
{
    std::vector<double> out;
    std::vector<double> centres;
    for (int e = -8; e <= 23; ++e)
        centres.push_back(tenTo(e));
    for (int e : {-320, -310, -300, -200, -100, -50, -30, -20, 30, 50, 100, 200, 290, 300, 305, 308})
        centres.push_back(tenTo(e));
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (double c : centres) {
        out.push_back(std::nextafter(c, 0.0));
        out.push_back(std::nextafter(c, inf));
        // (A negative one whose rounding carries into a new digit is left
        // out: the second player writes "-e+16" and "-10e-9" for those.)
        out.push_back(-c * (1 + 5e-15));
        out.push_back(c * (1 - 5e-15));
        out.push_back(c * (1 + 5e-15));
        out.push_back(c * (1 - 5e-16));
    }
    // The largest and smallest doubles and their neighbours, and the
    // smallest normal one.
    const double max = std::numeric_limits<double>::max();
    const double minNormal = std::numeric_limits<double>::min();
    const double minDenormal = std::numeric_limits<double>::denorm_min();
    for (double d :
        {max, std::nextafter(max, 0.0), -max, minNormal, std::nextafter(minNormal, 0.0), std::nextafter(minNormal, inf),
            minDenormal, 2 * minDenormal, 3 * minDenormal, 1000 * minDenormal, -minDenormal, 0.5 * max, max / 3, -0.0})
        out.push_back(d);
    return out;
}

// Fractions that never end, sums that miss their decimal, and the same at
// many scales.
std::vector<double> fractions()
{
    std::vector<double> out;
    for (int e : {-300, -40, -20, -10, -7, -6, -5, -4, -3, -2, -1, 0, 1, 2, 5, 10, 13, 14, 15, 16, 20, 21, 22, 40, 300})
        for (double k : {1.0, 2.0, 4.0, 5.0, 7.0})
            out.push_back(k / 3 * tenTo(e));
    for (double k = 1; k <= 13; ++k)
        out.push_back(1 / k);
    double tenths = 0;
    for (int i = 0; i < 12; ++i) {
        tenths += 0.1;
        out.push_back(tenths);
    }
    for (double d :
        {0.1 + 0.2, 0.1 * 3, 1.1 * 1.1, 0.7 + 0.1, 1 - 0.9, 4.35 * 100, 1.005 * 1000, 0.57 * 100, 1.15 * 100, 8.675,
            2.675, 1.0000000000000002, 0.9999999999999999, 123456789.12345679, 0.000123456789012345678, 9.995, 99.995,
            999999999999999.4, 999999999999999.6, 99999999999999.95, 0.000009999999999999995})
        out.push_back(d);
    return out;
}

// Doubles from bit patterns: mantissas at random, exponents over the whole
// range and, more densely, over the range movies use.
std::vector<double> spread()
{
    std::vector<double> out;
    std::uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state;
    };
    for (int i = 0; i < 320; ++i) {
        const std::uint64_t r = next();
        const std::uint64_t mantissa = r >> 12;
        const std::uint64_t exponent = i < 120 ? (next() >> 53) % 2047 : 1023 - 60 + (next() >> 40) % 130;
        const std::uint64_t bits = (r & (1ULL << 63)) | (exponent << 52) | mantissa;
        double d;
        std::memcpy(&d, &bits, sizeof d);
        out.push_back(d);
    }
    return out;
}

const BehaviourTable kPowers = digitsTable("lang-digits-powers", powersOfTen());
const BehaviourTable kBoundaries = digitsTable("lang-digits-boundaries", nearBoundaries());
const BehaviourTable kFractions = digitsTable("lang-digits-fractions", fractions());
const BehaviourTable kSpread = digitsTable("lang-digits-spread", spread());

TEST(BehaviourTables, LangDigitsPowers)
{
    expectTableMatches(kPowers);
}
TEST(BehaviourTables, LangDigitsBoundaries)
{
    expectTableMatches(kBoundaries);
}
TEST(BehaviourTables, LangDigitsFractions)
{
    expectTableMatches(kFractions);
}
TEST(BehaviourTables, LangDigitsSpread)
{
    expectTableMatches(kSpread);
}

} // namespace
