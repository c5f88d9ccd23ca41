/*
 * Counts bytes held against a limit and makes callers wait for room. reserve blocks until a
 * request fits and hands out a Reservation, which returns its bytes through release, and that
 * wakes the waiters. One mutex guards the limit, the count and the peak. A Reservation points at
 * its budget, so the budget must outlive it.
 */
#include "workspace/decode_budget.h"

#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <utility>

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : m_budget(std::exchange(other.m_budget, nullptr)), m_bytes(std::exchange(other.m_bytes, 0))
{}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        // Without this, the bytes held so far would stay counted after the pointer is overwritten.
        giveBack();
        m_budget = std::exchange(other.m_budget, nullptr);
        m_bytes = std::exchange(other.m_bytes, 0);
    }
    return *this;
}

DecodeBudget::Reservation::~Reservation()
{
    giveBack();
}

void DecodeBudget::Reservation::shrinkTo(qint64 bytes)
{
    if (!m_budget || bytes >= m_bytes)
        return;
    // Holding 100, shrinkTo(30) releases 70; a negative size counts as 0.
    m_budget->release(m_bytes - std::max<qint64>(bytes, 0));
    m_bytes = std::max<qint64>(bytes, 0);
}

void DecodeBudget::Reservation::giveBack()
{
    if (m_budget)
        m_budget->release(m_bytes);
    // Cleared so that a second call releases nothing.
    m_budget = nullptr;
    m_bytes = 0;
}

DecodeBudget& DecodeBudget::instance()
{
    static DecodeBudget budget(DEFAULT_LIMIT);
    // Runs once, on the first call; an unset or non-numeric variable leaves the default limit.
    static const bool fromEnvironment = [] {
        bool ok = false;
        const qint64 megabytes = qEnvironmentVariable("OLVARENT_DECODE_BUDGET_MB").toLongLong(&ok);
        // Past 2^40 MB the count of bytes would overflow.
        if (!ok || megabytes <= 0 || megabytes >= (qint64(1) << 40))
            return false;
        const std::lock_guard lock(budget.m_mutex);
        budget.m_limit = megabytes << 20;
        budget.m_limitFromEnvironment = true;
        return true;
    }();
    Q_UNUSED(fromEnvironment);
    return budget;
}

DecodeBudget::DecodeBudget(qint64 limit) : m_limit(limit) {}

void DecodeBudget::setLimit(qint64 limit)
{
    const std::lock_guard lock(m_mutex);
    if (!m_limitFromEnvironment)
        m_limit = limit;
    m_freed.notify_all();
}

qint64 DecodeBudget::limit() const
{
    const std::lock_guard lock(m_mutex);
    return m_limit;
}

DecodeBudget::Reservation DecodeBudget::reserve(qint64 bytes)
{
    std::unique_lock lock(m_mutex);
    if (bytes < 0 || bytes > m_limit)
        return {};
    // With a limit of 100 and 70 held, a request for 40 waits; lowering the limit to 30 ends the
    // wait and refuses it.
    m_freed.wait(lock, [&] { return bytes > m_limit || bytes <= m_limit - m_reserved; });
    if (bytes > m_limit)
        return {};
    m_reserved += bytes;
    m_peak = std::max(m_peak, m_reserved);
    return Reservation(this, bytes);
}

qint64 DecodeBudget::reserved() const
{
    const std::lock_guard lock(m_mutex);
    return m_reserved;
}

qint64 DecodeBudget::peak() const
{
    const std::lock_guard lock(m_mutex);
    return m_peak;
}

void DecodeBudget::resetPeak()
{
    const std::lock_guard lock(m_mutex);
    // Bytes still held count towards the new peak.
    m_peak = m_reserved;
}

void DecodeBudget::release(qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    m_reserved -= bytes;
    // Waiters need different amounts, so all of them check again.
    m_freed.notify_all();
}
