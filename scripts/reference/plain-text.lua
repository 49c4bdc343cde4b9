-- Turns the pages in docs/ into plain text, for the Windows guide and the package's documents:
-- a link keeps its text, and says where its page is when the reader does not have it at hand.
package.path = PANDOC_SCRIPT_FILE:gsub("[^/]+$", "") .. "?.lua;" .. package.path
local links = require("links")
local form = os.getenv("REFERENCE_FORM") or "guide"

function Link(el)
  return links.Replace(el, form)
end
