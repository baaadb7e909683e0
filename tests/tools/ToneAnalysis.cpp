// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/tools/ToneAnalysis.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <stdexcept>

namespace audio_tools {

namespace {
// The demodulator's product at twice the pitch is averaged out by a Hann
// window two cycles long: it follows a 4 ms edge closely, and unlike a
// plain average it leaves no ripple that would move an edge with the phase
// the tone happens to start at.
std::size_t WindowFrames(double rate, double hz) {
    return std::max<std::size_t>(2, std::size_t(std::lround(2 * rate / hz)));
}

// Amplitude envelope by quadrature demodulation at `hz`: element j is the
// envelope centred (window - 1) / 2 frames after sample j.
std::vector<double> Envelope(std::span<const float> x, double rate, double hz, std::size_t window) {
    std::vector<double> env;
    if (x.size() < window) return env;
    std::vector<double> weight(window);
    double total = 0;
    for (std::size_t n = 0; n < window; ++n) {
        const double s = std::sin(std::numbers::pi * (double(n) + 0.5) / double(window));
        weight[n] = s * s;
        total += weight[n];
    }
    const double w = 2.0 * std::numbers::pi * hz / rate;
    std::vector<double> in(x.size()), qu(x.size());
    for (std::size_t s = 0; s < x.size(); ++s) {
        in[s] = x[s] * std::cos(w * double(s));
        qu[s] = x[s] * std::sin(w * double(s));
    }
    env.resize(x.size() - window + 1);
    for (std::size_t j = 0; j < env.size(); ++j) {
        double i = 0, q = 0;
        for (std::size_t n = 0; n < window; ++n) {
            i += weight[n] * in[j + n];
            q += weight[n] * qu[j + n];
        }
        env[j] = 2.0 * std::hypot(i, q) / total;
    }
    return env;
}
} // namespace

std::vector<Heard> FindTones(std::span<const float> samples, double rate, double hz,
                             double fullAmplitude) {
    const std::size_t window = WindowFrames(rate, hz);
    const std::vector<double> env = Envelope(samples, rate, hz, window);
    if (env.empty()) return {};
    if (fullAmplitude <= 0) fullAmplitude = *std::max_element(env.begin(), env.end());
    const double half = fullAmplitude / 2;
    const double centre = double(window - 1) / 2;
    const auto toMs = [&](std::size_t j) {
        // Where the straight line between envelope j - 1 and j meets half.
        const double a = env[j - 1], b = env[j];
        return (double(j) - 1 + (half - a) / (b - a) + centre) * 1000.0 / rate;
    };

    std::vector<Heard> tones;
    bool sounding = env[0] >= half;
    bool whole = !sounding; // a tone already on at the start is cut off
    double start = 0;
    for (std::size_t j = 1; j < env.size(); ++j) {
        const bool now = env[j] >= half;
        if (now == sounding) continue;
        if (now) {
            start = toMs(j);
            whole = true;
        } else if (whole) {
            tones.push_back({start, toMs(j)});
        }
        sounding = now;
    }
    return tones;
}

std::vector<float> ReadRawFloat(const std::string &path) {
    // Read in place: a half-hour recording is a third of a gigabyte.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<float> samples(std::size_t(in.tellg()) / sizeof(float));
    in.seekg(0);
    in.read(reinterpret_cast<char *>(samples.data()),
            std::streamsize(samples.size() * sizeof(float)));
    return samples;
}

double RecordingRate(const std::string &path) {
    double rate = 48000;
    std::ifstream in(path + ".rate");
    if (in) in >> rate;
    return rate;
}

} // namespace audio_tools
