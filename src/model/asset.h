// One image payload of a project: the file's bytes with their MIME type, a display handle and the
// natural size. An immutable value, held by its document's asset table; UI thread.
#pragma once

#include "model/blob_store.h"

#include <QString>

#include <optional>

class Asset final
{
public:
    Asset() = default;
    Asset(QString id, Blob blob, DisplayHandle url, double width, double height);

    const QString& id() const { return m_id; }
    const Blob& blob() const { return m_blob; }
    DisplayHandle url() const { return m_url; }
    double width() const { return m_width; }
    double height() const { return m_height; }

private:
    QString m_id;
    Blob m_blob;
    DisplayHandle m_url;
    double m_width = 0;
    double m_height = 0;
};

// Builds an asset from bytes and a size it trusts, without decoding; a new id when none is given.
Asset makeAsset(const Blob& blob, double width, double height,
                const std::optional<QString>& id = std::nullopt);
