#include "window_response.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "window_fit.h"

namespace tuner {
namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t k = 0; k < a.size(); ++k) sum += a[k] * b[k];
    return sum;
}

// A point of one lag with every weight zero.
FitPoint nothing() {
    FitPoint p;
    p.lags[0] = 1.0;
    return p;
}

// The window in blocks of `q` samples, as the fit takes a long one.
struct Window {
    std::vector<double> pv;  // degC, block means
    WindowFit fit;
    std::vector<double> centred;  // PV less its mean
    Window(const std::vector<double>& records, const std::vector<double>& output, std::size_t q)
        : pv(block_means(records, q)),
          fit(pv, block_means(output, q), static_cast<double>(q)),
          centred(fit.residuals(nothing())) {}
};

// Block means back at every sample: a block stands for the middle of its samples, and
// samples between two middles lie on the line between them; before the first middle and
// after the last (the samples of a last partial block among them) the end value holds.
std::vector<double> at_samples(const std::vector<double>& blocks, std::size_t q, std::size_t n) {
    if (q == 1) return blocks;
    std::vector<double> out(n);
    const double half = (static_cast<double>(q) - 1.0) / 2.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double at = (static_cast<double>(k) - half) / static_cast<double>(q);
        if (at <= 0.0) {
            out[k] = blocks.front();
        } else if (at >= static_cast<double>(blocks.size() - 1)) {
            out[k] = blocks.back();
        } else {
            const auto j = static_cast<std::size_t>(at);
            const double f = at - static_cast<double>(j);
            out[k] = blocks[j] + f * (blocks[j + 1] - blocks[j]);
        }
    }
    return out;
}

// The fit's bases for one model's lags and dead time: the chain driven by the window's
// output, and the rest (an offset, the output before the window, the lags' states at
// its start) made orthonormal one by one (a basis that the others already span, such as
// the output before a window with no dead time, adds nothing). They are what the fit's
// own simulation leaves of the centred PV: the residuals of a point with every weight
// zero are that PV, those of a point with one weight one that PV less the basis.
struct Bases {
    std::vector<double> lags;
    double dead_time;
    std::vector<double> driven;
    std::vector<std::vector<double>> rest;
};

Bases bases(const Window& w, const ProcessModel& model) {
    FitPoint point;
    point.order = std::min(model.lags.size(), MAX_LAGS);
    std::copy_n(model.lags.begin(), point.order, point.lags.begin());
    point.dead_time = model.dead_time;
    const auto basis = [&](std::size_t weight) {
        FitPoint unit = point;
        unit.weights[weight] = 1.0;
        std::vector<double> b = w.fit.residuals(unit);
        for (std::size_t k = 0; k < b.size(); ++k) b[k] = w.centred[k] - b[k];
        return b;
    };
    Bases out{model.lags, model.dead_time, basis(1), {}};
    std::vector<std::vector<double>> free{std::vector<double>(w.pv.size(), 1.0), basis(2)};
    for (std::size_t i = 0; i < point.order; ++i) free.push_back(basis(3 + i));
    for (std::vector<double>& b : free) {
        const double size = std::sqrt(dot(b, b));
        for (const std::vector<double>& q : out.rest) {
            const double along = dot(b, q);
            for (std::size_t k = 0; k < b.size(); ++k) b[k] -= along * q[k];
        }
        const double left = std::sqrt(dot(b, b));
        if (!(left > 1e-9 * size)) continue;
        for (double& v : b) v /= left;
        out.rest.push_back(std::move(b));
    }
    return out;
}

struct Response {
    std::vector<double> pv;  // degC
    double sse;              // against the records, degC^2
};

// The model's PV: its gain held on the driven chain, the rest by least squares.
Response response(const Window& w, const Bases& b, double gain) {
    const std::size_t n = w.pv.size();
    std::vector<double> target(n);
    for (std::size_t k = 0; k < n; ++k) target[k] = w.centred[k] - gain * b.driven[k];
    std::vector<double> fitted(n, 0.0);
    for (const std::vector<double>& q : b.rest) {
        const double along = dot(target, q);
        for (std::size_t k = 0; k < n; ++k) fitted[k] += along * q[k];
    }
    Response out{std::vector<double>(n), 0.0};
    for (std::size_t k = 0; k < n; ++k) {
        const double miss = target[k] - fitted[k];
        out.sse += miss * miss;
        out.pv[k] = w.pv[k] - miss;
    }
    return out;
}

}  // namespace

std::vector<std::vector<double>> window_responses(const std::vector<Sample>& samples,
                                                  const ControllerOutput& output,
                                                  const std::vector<ProcessModel>& models) {
    if (samples.size() < 8 || models.empty() || output.output.size() != samples.size()) return {};
    std::vector<double> pv(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) pv[k] = samples[k].pv;
    std::vector<const std::vector<double>*> inputs{&output.output};
    for (const std::vector<double>& other : output.alternatives)
        if (other.size() == samples.size()) inputs.push_back(&other);
    const std::size_t q = std::max<std::size_t>(1, samples.size() / RESPONSE_BLOCKS);
    std::size_t best = 0;
    double least = INFINITY;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Window w(pv, *inputs[i], q);
        const double sse = response(w, bases(w, models.front()), models.front().gain).sse;
        if (sse < least) least = sse, best = i;
    }
    const Window w(pv, *inputs[best], q);
    // Models that differ by their gain alone (the set's margins) share their bases.
    std::vector<Bases> known;
    std::vector<std::vector<double>> out;
    for (const ProcessModel& m : models) {
        auto it = std::find_if(known.begin(), known.end(), [&](const Bases& b) {
            return b.lags == m.lags && b.dead_time == m.dead_time;
        });
        if (it == known.end()) it = known.insert(known.end(), bases(w, m));
        out.push_back(at_samples(response(w, *it, m.gain).pv, q, samples.size()));
    }
    return out;
}

}  // namespace tuner
