/*
 * Ties widgets to stored values in both directions. A user's click on a settings box goes through
 * write, which stores a changed copy of the record; the store's signal then runs the functions
 * that follow installed, and these show the new value. The defaults box takes the same path with a
 * single key in place of the record.
 */
#include "Quillmark/Shared/SettingsControls.h"

#include "Localization/L10n.h"
#include "Localization/LiteralText.h"
#include "Platform/Defaults.h"

#include <QSignalBlocker>

namespace pelmot {

void SettingsControls::write(SettingsStore& store, const std::function<void(CaptureSettings&)>& change)
{
    // The change is made on a copy, so that setValue can still compare it with the current record.
    CaptureSettings changed = store.value();
    change(changed);
    store.setValue(changed);
}

void SettingsControls::follow(SettingsStore& store, QObject* owner, std::function<void()> update)
{
    update();
    // With the owner as context the connection ends when it is destroyed, so an update never
    // touches a deleted widget.
    QObject::connect(&store, &SettingsStore::valueChanged, owner, [update] { update(); });
}

void SettingsControls::enableWhile(SettingsStore& store, QWidget* widget, Getter<bool> condition)
{
    follow(store, widget, [&store, widget, condition] { widget->setEnabled(condition(store.value())); });
}

QCheckBox* SettingsControls::checkBox(SettingsStore& store, const QString& title, const char* name, Getter<bool> get, Setter<bool> set)
{
    auto* box = new QCheckBox(LiteralText::title(title));
    box->setObjectName(QString::fromLatin1(name));
    follow(store, box, [&store, box, get] {
        // setChecked emits toggled when the state changes; blocked, a store update can't pass for
        // a user's action.
        const QSignalBlocker quiet(box);
        box->setChecked(get(store.value()));
    });
    // `clicked` comes from the user only, so showing a new record never writes it back.
    QObject::connect(box, &QCheckBox::clicked, box, [&store, set](bool checked) {
        // The store is captured by reference and must outlive the box.
        write(store, [&](CaptureSettings& settings) { set(settings, checked); });
    });
    return box;
}

QCheckBox* SettingsControls::checkBox(SettingsStore& store, const QString& title, const char* name, bool CaptureSettings::*field)
{
    return checkBox(
        store, title, name, [field](const CaptureSettings& s) { return s.*field; },
        [field](CaptureSettings& s, bool value) { s.*field = value; });
}

QString SettingsControls::secondsText(std::int64_t seconds)
{
    // The number is used twice, to choose the plural form and to fill its %d.
    return formatText(L10n::plural(seconds, L("%d second"), L("%d seconds|few"), L("%d seconds")), {seconds});
}

QCheckBox* SettingsControls::defaultsCheckBox(platform::Defaults& defaults, const QString& title, const char* key, bool fallback)
{
    auto* box = new QCheckBox(LiteralText::title(title));
    const QString name = QString::fromLatin1(key);
    box->setObjectName(name);
    auto show = [&defaults, box, name, fallback] {
        const QSignalBlocker quiet(box);
        // A key without a boolean shows the fallback, which is not written until the user clicks.
        box->setChecked(defaults.boolean(name).value_or(fallback));
    };
    show();
    defaults.observe(name, box, show);
    QObject::connect(box, &QCheckBox::clicked, box, [&defaults, name](bool checked) { defaults.set(name, checked); });
    return box;
}

} // namespace pelmot
