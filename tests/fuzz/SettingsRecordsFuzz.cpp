// The stored settings and saved areas, read back at every start from a file anyone with the
// user's rights may have changed.
#include "CaptureKit/CaptureSettings.h"
#include "CaptureKit/SavedAreaList.h"
#include "fuzz/MutationLoop.h"

#include <QRectF>

using namespace pelmot;

int main(int argc, char** argv)
{
    SavedAreaList areas;
    areas.add(QStringLiteral("Area"), Rect(10, 20, 300.5, 200));
    areas.add(QStringLiteral("Друга"), Rect(-5, 0, 1, 1));
    std::vector<QByteArray> seeds{CaptureSettings(QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures"))).encode(),
                                  areas.encode()};
    return fuzz::run(argc, argv,
                     {"settings-records", seeds, fuzz::jsonTokens(), [](const QByteArray& bytes) {
                          CaptureSettings::decode(bytes);
                          SavedAreaList::decode(bytes);
                      }});
}
