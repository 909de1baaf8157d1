#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <map>

namespace vintrel {

// The pictures of the windows made after the mug: the program icon at one of
// its sizes (16, 32, 48, 64, 128, 256 pixels) and the warning photograph, at
// its own size or (dense) drawn at twice it, with that device pixel ratio.
// Null where a picture is missing from the program (the photograph's absence
// is reported as a warning).
QPixmap ProgramIcon(int size);
QPixmap WarningPhotograph(bool dense);

// Where those pictures are kept in the program.
QString ProgramIconResource(int size);
QString WarningPhotographResource(bool dense);

// Pictures decoded ahead of the window that shows them, so that decoding and
// making the window can be two short steps of the program's start-up instead
// of one long one. While one is alive, the functions above take the pictures
// it holds and decode on the spot only the others. Main thread only.
class DecodedPictures {
public:
    DecodedPictures();
    ~DecodedPictures();
    DecodedPictures(const DecodedPictures&) = delete;
    DecodedPictures& operator=(const DecodedPictures&) = delete;

    void Decode(const QString& resource);
    // The picture of that resource if it has been decoded here, else null.
    QImage Find(const QString& resource) const;

private:
    std::map<QString, QImage> pictures_;
    DecodedPictures* outer_;
};

}  // namespace vintrel
