#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <string_view>
#include <vector>

// The toolbar's icons as SVG documents, by key, in a fixed order.
class IconTable {
public:
    struct Entry {
        std::string_view key;
        std::string_view svg;
    };

    IconTable(std::initializer_list<Entry> entries) : entries_(entries) {}

    // The SVG text of `key`; empty when there is no such icon.
    QString value(std::string_view key) const
    {
        for (const Entry& e : entries_) {
            if (e.key == key)
                return QString::fromUtf8(e.svg.data(), qsizetype(e.svg.size()));
        }
        return QString();
    }
    QString operator[](std::string_view key) const { return value(key); }
    bool contains(std::string_view key) const { return !value(key).isEmpty(); }

    QStringList keys() const
    {
        QStringList out;
        for (const Entry& e : entries_)
            out << QString::fromUtf8(e.key.data(), qsizetype(e.key.size()));
        return out;
    }
    qsizetype size() const { return qsizetype(entries_.size()); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
};

// Fifteen entries; the toolbar reads new_iso, open_iso, save_iso, close_iso,
// extract, add_file, add_folder, create_folder, delete, properties and about.
extern const IconTable ICONS;
