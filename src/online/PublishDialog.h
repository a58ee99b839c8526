#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

#include "KxInternetListening.h"
#include "Publishing.h"
#include "PublishSuccessDialog.h"
#include "windows/SafeMsgDialog.h"

class GuiManager;

/** Collects a module build to publish (comments, manufacturer and the three files), checks it
    and hands it to the store client; while the client publishes, its button cancels. The name,
    product id and build number come from whoever opens it. Message thread. */
class PublishDialog : public juce::Component,
                      public juce::ActionListener,
                      public juce::Timer,
                      public SafeDialogListener,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener,
                      public juce::ComboBox::Listener
{
public:
    static constexpr const char* dialogId = "publishDlg";
    /** The three files, in the order of their rows. */
    enum FileRow { resourceRow = 0, windowsRow = 1, macRow = 2, numFileRows = 3 };

    /** Asks for a file to open: the chooser's title, its pattern, and what to do with the
        choice (not called when nothing was chosen). */
    using FileChooserFunction = std::function<void (const juce::String& title, const juce::String& pattern,
                                                    std::function<void (const juce::File&)> chosen)>;

    PublishDialog (GuiManager& owner, const PublishInfo& info, const juce::String& accountPageAddress);
    ~PublishDialog() override;

    /** Opens the dialog, modal, centred on the owner. */
    void Show();

    /** Idle or publishing; false (nothing changed) when a start finds the account outside the
        chosen manufacturer. */
    bool SetPublishing (bool start);
    bool IsPublishing() const noexcept { return publishing; }

    const PublishInfo& GetInfo() const noexcept { return info; }
    SafeDialog* GetDialog() const noexcept { return dialog.get(); }
    SafeMsgDialog& GetMessages() noexcept { return messages; }
    PublishSuccessDialog& GetSuccessDialog() noexcept { return success; }
    juce::TextEditor& GetCommentsEditor() noexcept { return comments; }
    juce::TextEditor& GetPathEditor (int row) noexcept { return rows[(size_t) row].path; }
    juce::TextButton& GetBrowseButton (int row) noexcept { return rows[(size_t) row].browse; }
    juce::Label& GetInfoLabel (int row) noexcept { return rows[(size_t) row].info; }
    juce::ComboBox& GetManufacturerBox() noexcept { return manufacturers; }
    juce::TextButton& GetPublishButton() noexcept { return publishButton; }
    juce::ProgressBar& GetProgressBar() noexcept { return progressBar; }
    double GetProgress() const noexcept { return progress; }

    /** Replaces the framework's file chooser. */
    void SetFileChooser (FileChooserFunction function) { chooseFile = std::move (function); }

    /** The account's manufacturers into the combo box, the info's own chosen. */
    void FillManufacturers();

    void paint (juce::Graphics&) override;
    void resized() override {}
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;
    bool SafeDialogResult (const juce::String& dialogId, int result, juce::var userValue) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;

private:
    struct Row
    {
        juce::Label caption;
        juce::TextEditor path;
        juce::TextButton browse { "..." };
        juce::Label info;
    };

    void Publish();
    /** The first check that fails shows its message; true when all pass. */
    bool CheckFiles();
    void ShowProblem (const juce::String& id, const juce::String& title, const juce::String& message);

    GuiManager& owner;
    PublishInfo info;
    const juce::String accountPage;
    juce::Label nameLabel, manufacturerCaption, commentsCaption;
    juce::TextEditor comments;
    std::array<Row, numFileRows> rows;
    juce::ComboBox manufacturers;
    juce::TextButton publishButton { "Publish" };
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };
    SafeMsgDialog messages;
    std::unique_ptr<SafeDialog> dialog;
    PublishSuccessDialog success;
    std::unique_ptr<juce::FileChooser> chooser;
    FileChooserFunction chooseFile;
    bool publishing = false;
    KxInternetListening listening { *this };
};
