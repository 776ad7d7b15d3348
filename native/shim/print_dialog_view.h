// The print dialog drawn in the window, on the UI layer's modal layer.
//
// The editor calls it once per frame while the window shows the editor:
//
//   bool printing = native::run_print_dialog(ctx);
//
// Each call takes the print request varnok_print_pdf left (a newer request
// replaces the dialog shown), keeps the dialog in the context's memory,
// applies what its worker reported and draws it: the destinations with the
// default selected, "Imprimir" and "Cancelar", the job's progress and the
// messages. Cancelling, closing (Escape, a click outside) or "Cerrar" after the
// job drops the dialog; a job already handed to CUPS stays with CUPS.
#pragma once

#include <string_view>

#include "native/shim/print_dialog.h"
#include "ui/context.h"

namespace native {

inline constexpr std::string_view kPrintDialogId = "print_dialog";

inline constexpr std::string_view kPrintTitle = "Imprimir";
inline constexpr std::string_view kPrintButton = "Imprimir";
inline constexpr std::string_view kCancelButton = "Cancelar";
inline constexpr std::string_view kCloseButton = "Cerrar";
inline constexpr std::string_view kLookingForPrinters = "Buscando impresoras…";
inline constexpr std::string_view kSendingJob = "Enviando el trabajo…";
inline constexpr std::string_view kJobWaiting = "En espera…";
inline constexpr std::string_view kJobHeld = "Retenido en la cola.";
inline constexpr std::string_view kJobPrinting = "Imprimiendo…";
inline constexpr std::string_view kPrinterStopped = "La impresora está detenida.";
inline constexpr std::string_view kPrintDone = "Impresión terminada.";

// True when the dialog was drawn this frame (the caller may count it among
// its open dialogs). With CUPS behind it.
bool run_print_dialog(ui::Context& ctx);
// The same with another printing system (a stand-in in tests).
bool run_print_dialog(ui::Context& ctx, const PrintBackend& backend);

}  // namespace native
