// The transmission dialog (dialog 133): modem settings, the terminal, and
// the CONNECT, DISCONNECT, UPLOAD and DOWNLOAD buttons over the
// communication control, which a timer drives.
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <memory>

#include "app/transmit.h"
#include "platform/commctl.h"

class wxButton;
class wxTextCtrl;

class CTransmitDialog : public wxDialog {
public:
    CTransmitDialog(wxWindow* parent, const wxString& name, const wxString& phone, const wxString& retries,
                    const wxString& delay);
    ~CTransmitDialog() override;

    CTransmitConnection& model() { return *m_model; }
    vq::CommControl& control() { return m_control; }
    // Brings the buttons and the terminal in step with the model.
    void refresh();

private:
    void onTimer(wxTimerEvent&);
    void onSend(wxCommandEvent&);

    vq::CommControl m_control;
    std::unique_ptr<CTransmitConnection> m_model;
    wxTimer m_timer;
    wxTextCtrl *m_phone, *m_retries, *m_delay, *m_terminal, *m_input;
    wxButton *m_connect, *m_disconnect, *m_upload, *m_download;
    std::size_t m_shown = 0;
};
