/*
 * Turns embeddings into unit vectors and scores them against a moving field and a set of rejected
 * vectors. run() walks the events in order and compares each with the field its predecessors left,
 * so the order of events changes the scores. When a covariance block is in use, distance from that
 * block replaces the field's movement as the novelty and decides surprise. povmBeta() works ahead
 * of this, over whole sets: it packs the rejects into panels by length and draws one reference
 * cosine from them, which run() can take as the midpoint of its reject score.
 */
#include "check/cortex/Cortex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>
#include <string>

#include "check/platform/Failure.h"

namespace tolvane::check::cortex::Cortex {

namespace {

platform::Failure longerThanField(std::size_t vector, std::size_t field) {
  return platform::illegalState("embedding of " + std::to_string(vector) + " components is longer than the field (" +
                                std::to_string(field) + ")");
}

}  // namespace

DoubleVec unit(const FloatVec& v) {
  DoubleVec out(v.size());
  double s = 0;
  for (std::size_t i = 0; i < v.size(); ++i) {
    out[i] = static_cast<double>(v[i]);
    // The square is rounded to float before it joins the double sum; squaring in doubles instead
    // could change the last bits of later scores.
    const float square = v[i] * v[i];
    s += static_cast<double>(square);
  }
  const double n = std::sqrt(s);
  // A vector of almost no length is returned unscaled rather than divided by nearly 0. For {3, 4}
  // the sum is 25, the norm 5 and the result {0.6, 0.8}.
  if (n > 1e-12) {
    for (double& x : out) x /= n;
  }
  return out;
}

std::vector<DoubleVec> unitRejects(const std::vector<FloatVec>& rejects) {
  std::vector<DoubleVec> rows;
  rows.reserve(rejects.size());
  for (const auto& r : rejects) rows.push_back(unit(r));
  return rows;
}

double norm(const DoubleVec& a) {
  double s = 0;
  for (double x : a) s += x * x;
  return std::sqrt(s);
}

double dot(const DoubleVec& a, const DoubleVec& b) {
  if (b.size() < a.size()) throw longerThanField(a.size(), b.size());
  double s = 0;
  for (std::size_t j = 0; j < a.size(); ++j) s += a[j] * b[j];
  return s;
}

double maxCos(const DoubleVec& v, const std::vector<DoubleVec>& rows) {
  // Starting at 0 gives 0 for no rows, no row of this length, or negative cosines alone.
  double best = 0.0;
  for (const auto& r : rows) {
    if (r.size() != v.size()) continue;
    double c = dot(v, r);
    if (c > best) best = c;
  }
  return best;
}

void absorbSupported(std::optional<DoubleVec>& field, const FloatVec& v, double alpha) {
  DoubleVec u = unit(v);
  // The zeros take part in the average, so the first vector enters scaled by 1 - alpha, not at
  // full length.
  if (!field) field = DoubleVec(u.size(), 0.0);
  if (field->size() != u.size()) return;
  const double keep = 1 - alpha;
  for (std::size_t j = 0; j < u.size(); ++j) (*field)[j] = alpha * (*field)[j] + keep * u[j];
}

namespace {

// Pairs of lanes, one register each: a multiply, then an add, lane by lane.
typedef double Pair __attribute__((vector_size(16)));
// Must stay even, since a Pair holds two lanes.
constexpr std::size_t kLanes = 8;

// The largest of the dot products of v with the rows of a panel (kLanes rows, stored
// component by component), and best. Each dot product sums its terms in component
// order, as dot() does, so the values are the same to the bit.
double panelMax(const double* panel, const DoubleVec& v, double best) {
  Pair acc[kLanes / 2] = {};
  for (std::size_t j = 0; j < v.size(); ++j) {
    const Pair x = {v[j], v[j]};
    const double* column = panel + j * kLanes;
    for (std::size_t k = 0; k < kLanes / 2; ++k) {
      Pair lanes;
      // The copy reads two neighbouring doubles without assuming that the panel is aligned to 16
      // bytes.
      std::memcpy(&lanes, column + 2 * k, sizeof lanes);
      acc[k] += x * lanes;
    }
  }
  for (const Pair& pair : acc) {
    if (pair[0] > best) best = pair[0];
    if (pair[1] > best) best = pair[1];
  }
  return best;
}

// The unit reject rows of one length in panels of kLanes rows, for maxCos against many
// vectors. Lanes past the last row hold zeros, which never exceed a best that starts at 0.
class RejectPanels {
 public:
  explicit RejectPanels(std::size_t length) : length_(length) {}

  // The row must have length_ components, which povmBeta ensures by keeping one RejectPanels for
  // each length.
  void add(const DoubleVec& row) {
    const std::size_t lane = count_ % kLanes;
    // The first row of a panel makes room for all its lanes at once, which is where the zeros of
    // unused lanes come from.
    if (lane == 0) data_.resize(data_.size() + length_ * kLanes, 0.0);
    double* panel = data_.data() + (count_ / kLanes) * length_ * kLanes;
    // With length 3, the row added when count_ is 9 gets lane 1 of the second panel, which starts
    // at 24; its component 2 lands at 24 + 2 * 8 + 1 = 41.
    for (std::size_t j = 0; j < length_; ++j) panel[j * kLanes + lane] = row[j];
    ++count_;
  }

  std::size_t rows() const { return count_; }

  // maxCos(v, rows): the largest dot product, never below 0.
  double maxCos(const DoubleVec& v) const {
    double best = 0.0;
    // Rounds up, so that a partly filled panel is searched too: 9 rows give 2 panels.
    const std::size_t panels = (count_ + kLanes - 1) / kLanes;
    for (std::size_t p = 0; p < panels; ++p) best = panelMax(data_.data() + p * length_ * kLanes, v, best);
    return best;
  }

 private:
  std::size_t length_;
  std::size_t count_ = 0;
  std::vector<double> data_;
};

}  // namespace

double povmBeta(const std::vector<DoubleVec>& supported, const std::vector<FloatVec>& rejects) {
  if (supported.empty() || rejects.empty()) return std::nan("");
  // Rows of another length than a supported vector never count for it (maxCos).
  std::map<std::size_t, RejectPanels> panels;
  for (const auto& r : rejects) panels.try_emplace(r.size(), r.size()).first->second.add(unit(r));
  std::vector<double> s(supported.size());
  // Estimates the multiplications ahead. Below 2^26 of them the calling thread does all the work;
  // from there on up to 8 threads share it.
  std::size_t work = 0;
  for (const auto& v : supported) {
    auto found = panels.find(v.size());
    if (found != panels.end()) work += found->second.rows() * std::max<std::size_t>(v.size(), 1);
  }
  // Each vector's value is its own, so large sets are shared out among threads; every
  // value is the same to the bit whichever thread computes it.
  const std::size_t threads =
      work < (std::size_t{1} << 26) ? 1 : std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
  // Each part takes every threads-th vector from its own start, so no two threads write the same
  // element of s and the panels are only read. With 3 threads and 7 vectors, part 1 takes 1 and 4.
  auto share = [&](std::size_t part) {
    for (std::size_t i = part; i < supported.size(); i += threads) {
      auto found = panels.find(supported[i].size());
      s[i] = found == panels.end() ? 0.0 : found->second.maxCos(supported[i]);
    }
  };
  std::vector<std::thread> workers;
  for (std::size_t part = 1; part < threads; ++part) workers.emplace_back(share, part);
  // The calling thread does part 0 itself; the workers must be joined before s is sorted.
  share(0);
  for (auto& worker : workers) worker.join();
  std::sort(s.begin(), s.end());
  // Interpolates between the two nearest ranks: for 5 values pos is 3.6, so the result lies 0.6 of
  // the way from s[3] to s[4].
  const double pos = static_cast<double>(s.size() - 1) * 0.9;
  const auto lo = static_cast<std::size_t>(std::floor(pos));
  const auto hi = static_cast<std::size_t>(std::ceil(pos));
  if (lo == hi) return s[lo];
  return s[lo] + (pos - static_cast<double>(lo)) * (s[hi] - s[lo]);
}

RunResult run(const std::vector<CodeEvent>& events, const std::vector<FloatVec>& embeddings,
              const std::optional<DoubleVec>& startingField, double alpha, double surpriseThreshold,
              const std::vector<FloatVec>& rejects, double rejectThreshold, const CortexConfig& config,
              const std::optional<CovarianceBlock>& covariance, double povmBeta) {
  if (events.size() != embeddings.size()) {
    throw platform::illegalArgument("events (" + std::to_string(events.size()) + ") and embeddings (" +
                                    std::to_string(embeddings.size()) + ") must align");
  }
  const bool gate = config.covariance && covariance.has_value();
  // The NaN that povmBeta() returns for an empty list fails this comparison and leaves the raw
  // cosine in use.
  const bool povm = config.povm && povmBeta > 0;
  const double keep = 1 - alpha;
  const auto rows = unitRejects(rejects);

  RunResult result;
  result.states.reserve(events.size());
  DoubleVec field;
  // Settled at the first event. While it holds, a FILE event overwrites the field with its own
  // vector.
  bool cold = true;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const CodeEvent& e = events[i];
    const DoubleVec u = unit(embeddings[i]);
    // The first embedding fixes the field's length; a starting field of another length is ignored.
    if (i == 0) {
      if (startingField && startingField->size() == u.size()) {
        field = *startingField;
        cold = false;
      } else {
        field.assign(u.size(), 0.0);
      }
    }
    EventState state;
    state.event = e;
    if (e.scope == CodeEvent::Scope::FILE) {
      if (cold) {
        if (u.size() > field.size()) throw longerThanField(u.size(), field.size());
        std::copy(u.begin(), u.end(), field.begin());
      }
      state.novelty = norm(u);
    } else {
      const double nf = norm(field);
      // u is already scaled by unit(), so only the field's norm is divided out. This must come
      // before the update below, or the event would be compared with a field that contains it.
      state.similarity = nf < 1e-12 ? 0.0 : dot(u, field) / nf;
      if (gate) {
        const double d2 =
            PCA::mahalanobis(u, covariance->mu, covariance->vectors, covariance->eigenvalues, covariance->shrinkage);
        state.novelty = d2;
        state.z = (d2 - covariance->d2Mean) / covariance->d2Std;
      } else {
        if (u.size() > field.size()) throw longerThanField(u.size(), field.size());
        double sum = 0;
        for (std::size_t j = 0; j < u.size(); ++j) {
          // The old value is kept because the step below needs it after the overwrite.
          const double f = field[j];
          field[j] = alpha * f + keep * u[j];
          // Equals the new component minus the old, so novelty is the distance the field moved.
          // With alpha 0.9, f 0 and u 1, the field goes to 0.1 and the step is 0.1.
          const double step = (u[j] - f) * keep;
          sum += step * step;
        }
        state.novelty = std::sqrt(sum);
      }
      const double m = maxCos(u, rows);
      state.rejectSim = m;
      if (povm) {
        double t = config.temperature;
        if (t <= 0) t = 1e-6;
        // A logistic curve around povmBeta: m equal to it gives 0.5, and with t 0.1 an m that is
        // 0.1 higher gives about 0.73.
        state.rejectSim = 1 / (1 + std::exp(-(m - povmBeta) / t));
      }
      // The two tests point in opposite directions: a large z is surprising, and so is a small
      // similarity.
      state.surprise = gate ? state.z > config.mahalanobisThreshold : state.similarity < surpriseThreshold;
      state.violation = state.rejectSim >= rejectThreshold;
    }
    result.states.push_back(std::move(state));
  }
  if (!events.empty()) result.finalField = std::move(field);
  return result;
}

}  // namespace tolvane::check::cortex::Cortex
