// The memory that image decodes may take at once, one budget for the whole process: every decode
// reserves what it will decode into and work with before it starts, waits while others hold the
// room it needs, and is refused when it could never fit. Owned by the process (one instance, its
// limit set at start-up); reserved and given back on any thread (the decoders).
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

class DecodeBudget final
{
public:
    // The window's limit, beside the image cache's budgets: room for the full size of a photo of
    // about 200 megapixels, and for many smaller decodes at once. A finer level of a larger image
    // than fits is refused and the board shows the finest that does. OLVARENT_DECODE_BUDGET_MB
    // overrides it.
    static constexpr qint64 DEFAULT_LIMIT = qint64(1024) << 20;

    // Bytes held by one decode, given back when it goes.
    class Reservation final
    {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();

        // False for a refused reservation.
        bool held() const { return m_budget != nullptr; }
        // Gives back all but `bytes` (when it holds more): what a finished decode keeps for the
        // pixels it made.
        void shrinkTo(qint64 bytes);

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, qint64 bytes) : m_budget(budget), m_bytes(bytes) {}
        void giveBack();

        DecodeBudget* m_budget = nullptr;
        qint64 m_bytes = 0;
    };

    // The process's budget, with the limit of OLVARENT_DECODE_BUDGET_MB, else `setLimit`'s, else
    // DEFAULT_LIMIT.
    static DecodeBudget& instance();

    explicit DecodeBudget(qint64 limit);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // A new limit for later reservations, unless the environment set one. Called at start-up by a
    // program that needs less room than the window (olvarent-tool).
    void setLimit(qint64 limit);
    qint64 limit() const;

    // Waits until `bytes` fit beside what others hold, and holds them. Refuses (returns an empty
    // reservation) when they exceed the limit itself, also one lowered while it waits.
    Reservation reserve(qint64 bytes);

    // Bytes held now, and the most held at once since the last resetPeak.
    qint64 reserved() const;
    qint64 peak() const;
    void resetPeak();

private:
    void release(qint64 bytes);

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    qint64 m_limit;
    bool m_limitFromEnvironment = false;
    qint64 m_reserved = 0;
    qint64 m_peak = 0;
};
