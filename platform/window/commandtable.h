#pragma once

// Command tables: each window class keeps a static table of (command id, handler) entries. Its
// Find override asks its own table first and hands the id to its base class's Find when the id is
// not there, so a class's own entries win over its base's. A command that no table binds is ignored.
//
//   class TDlg4 : public TDialog {
//   public:
//       TCommand Find(int id) override;
//   private:
//       void GetDlgInfo3();
//       static const TCommandTable<TDlg4> Commands;
//   };
//   const TCommandTable<TDlg4> TDlg4::Commands = {
//       {IDOK, &TDlg4::GetDlgInfo3},
//   };
//   TCommand TDlg4::Find(int id)
//   {
//       if (TCommand command = Commands.Find(*this, id))
//           return command;
//       return TDialog::Find(id);
//   }

#include <functional>
#include <initializer_list>
#include <vector>

// A bound handler, ready to run; empty when no table has an entry for the id asked for.
using TCommand = std::function<void()>;

template <class W>
class TCommandTable {
public:
    using Handler = void (W::*)();
    struct Entry {
        int id;
        Handler handler;
    };

    TCommandTable(std::initializer_list<Entry> entries) : m_entries(entries) {}

    // The first entry's handler for id, bound to window; empty when the table has no such entry.
    TCommand Find(W& window, int id) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.id == id)
                return [&window, handler = entry.handler] { (window.*handler)(); };
        }
        return {};
    }

    bool Contains(int id) const
    {
        for (const Entry& entry : m_entries) {
            if (entry.id == id)
                return true;
        }
        return false;
    }

private:
    std::vector<Entry> m_entries;
};
