/*
 * Collects run times and gives their count, minimum and median, with timeMs as the stopwatch that
 * supplies them. With no runs, min and median are 0, so empty() is what tells that from a measured
 * value.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

// Timings of several runs of one side of a figure, in milliseconds.
class Samples
{
public:
    void add(double ms) { m_values.push_back(ms); }
    void append(const Samples &other)
    {
        m_values.insert(m_values.end(), other.m_values.begin(), other.m_values.end());
    }
    bool empty() const { return m_values.empty(); }
    int count() const { return int(m_values.size()); }
    double min() const { return m_values.empty() ? 0 : *std::min_element(m_values.begin(), m_values.end()); }
    double median() const
    {
        if (m_values.empty())
            return 0;
        // Sorts a copy, so the runs keep their order. The times 4, 1, 3, 2 give (2 + 3) / 2 = 2.5.
        std::vector<double> sorted = m_values;
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }

private:
    std::vector<double> m_values;
};

// Milliseconds taken by fn.
template<typename Fn>
double timeMs(Fn &&fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count();
}
