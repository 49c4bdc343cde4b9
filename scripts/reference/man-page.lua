-- Turns a program's page in docs/ into a man page: a link keeps its text and says where its page
-- is (a man page cannot follow it), and section titles are set in capitals, as man pages have
-- them.
package.path = PANDOC_SCRIPT_FILE:gsub("[^/]+$", "") .. "?.lua;" .. package.path
local links = require("links")

function Link(el)
  return links.Replace(el, "man")
end

function Header(el)
  if el.level == 1 then
    return pandoc.walk_block(el, {
      Str = function(s) return pandoc.Str(s.text:upper()) end,
    })
  end
end

-- pandoc lays a wrapped table over 70 columns, which with the column gap is wider than the 78 of
-- a terminal's man page less its indent: narrower columns keep man from warning.
function Table(el)
  for _, spec in ipairs(el.colspecs) do
    if type(spec[2]) == "number" then
      spec[2] = spec[2] * 0.9
    end
  end
  return el
end
