#pragma once

#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/OptionEnumerations.h"
#include "Quillmark/Shared/SettingsStore.h"

#include <QCheckBox>
#include <QComboBox>

#include <functional>
#include <vector>

namespace pelmot::platform {
class Defaults;
}

namespace pelmot {

// Controls that show one field of the settings record and write it the moment the user changes
// it. They follow every change of the store, whoever made it, and never write on their own: a
// stored value that no entry stands for stays stored and is shown with nothing selected.
namespace SettingsControls {

template <typename T>
using Getter = std::function<T(const CaptureSettings&)>;
template <typename T>
using Setter = std::function<void(CaptureSettings&, T)>;

// A control's write: a whole new record made from the current one, so a choice that changes
// nothing is saved again but notifies nobody.
void write(SettingsStore& store, const std::function<void(CaptureSettings&)>& change);
// Runs `update` now and after every change of the store, for as long as `owner` lives.
void follow(SettingsStore& store, QObject* owner, std::function<void()> update);
// Enables `widget` only while `condition` holds for the stored record.
void enableWhile(SettingsStore& store, QWidget* widget, Getter<bool> condition);

// `name` becomes the control's object name: the field it edits.
QCheckBox* checkBox(SettingsStore& store, const QString& title, const char* name, Getter<bool> get, Setter<bool> set);
QCheckBox* checkBox(SettingsStore& store, const QString& title, const char* name, bool CaptureSettings::*field);
// A switch kept under its own user-defaults key rather than in the record.
QCheckBox* defaultsCheckBox(platform::Defaults& defaults, const QString& title, const char* key, bool fallback);

template <typename T>
struct MenuEntry {
    QString title;
    T value;
};

template <typename T>
QComboBox* menu(SettingsStore& store, const char* name, std::vector<MenuEntry<T>> entries, Getter<T> get, Setter<T> set)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // Each item carries the number of its entry, so separators may be put between them.
    for (std::size_t i = 0; i < entries.size(); ++i)
        combo->addItem(entries[i].title, qulonglong(i));
    follow(store, combo, [&store, combo, entries, get] {
        int index = -1;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].value == get(store.value()))
                index = combo->findData(qulonglong(i));
        combo->setCurrentIndex(index);
    });
    QObject::connect(combo, &QComboBox::activated, combo, [&store, combo, entries, set](int index) {
        bool isEntry = false;
        const qulonglong entry = combo->itemData(index).toULongLong(&isEntry);
        if (isEntry && entry < entries.size())
            write(store, [&](CaptureSettings& settings) { set(settings, entries[entry].value); });
    });
    return combo;
}

template <typename T>
QComboBox* menu(SettingsStore& store, const char* name, std::vector<MenuEntry<T>> entries, T CaptureSettings::*field)
{
    return menu<T>(
        store, name, std::move(entries), [field](const CaptureSettings& s) { return s.*field; },
        [field](CaptureSettings& s, T value) { s.*field = std::move(value); });
}

// "5 seconds" in the interface language's plural form.
QString secondsText(std::int64_t seconds);

// Every case of an option enumeration, titled as the option table says.
template <OptionEnumeration E>
std::vector<MenuEntry<E>> optionEntries()
{
    std::vector<MenuEntry<E>> entries;
    for (E value : allCases<E>())
        entries.push_back({title(value), value});
    return entries;
}

} // namespace SettingsControls
} // namespace pelmot
