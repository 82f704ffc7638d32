// CMediaSelBox: the media file box. A click tells the container (id 5123,
// code 1, directly); the container then runs ChooseFile, which opens the
// open-file dialog with the media filter. The box shows the chosen file's
// name and a remove button (a child control) while it holds one.
#pragma once

#include <functional>

#include "app/ui/controls/png_button.h"

namespace vantrel::ui {

inline constexpr int kMediaChooseNoticeId = 5123;
inline constexpr int kMediaRemoveButtonId = 5124;

// The open-file dialog's filter for media files, in the "label|patterns|..." form.
extern const char kMediaFileFilter[];
// A "label|patterns|label|patterns|" filter as Qt file dialog filters ("label (a b);;...").
QString ToQtFileFilter(const QString& filter);

class CMediaSelBox : public CPngButton {
 public:
  // Opens the file dialog: (parent, title, Qt filter) -> chosen path, empty when cancelled.
  using FileChooser = std::function<QString(QWidget* parent, const QString& filter)>;

  CMediaSelBox(ControlHost& host, CMessageInterface& container, int id, const QRect& rect, int strip_base,
               int remove_strip_base);

  // Runs the open-file dialog; false when it was cancelled (the box keeps its file).
  bool ChooseFile();
  void SetFile(const QString& path);
  // Back to the empty state.
  void Reset();
  void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

  bool has_file() const { return !path_.isEmpty(); }
  const QString& path() const { return path_; }
  const QString& folder() const { return folder_; }
  const QString& file_name() const { return file_name_; }

  void Draw(QPainter& painter, const QRect& rect) override;
  void SetRect(const QRect& rect) override;
  QString AccessibleName() const override;

 protected:
  void OnClicked() override;

 private:
  QRect RemoveButtonRect() const;

  QString path_;
  QString folder_;
  QString file_name_;
  CPngButton* remove_button_ = nullptr;
  FileChooser chooser_;
};

}  // namespace vantrel::ui
