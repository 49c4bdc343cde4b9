-- What a link to another page of docs/ becomes where the pages cannot be followed: its text, and
-- where the reader finds that page. Shared by the man pages, the guide and the package's texts.
local links = {}

local function words(list)
  local set = {}
  for word in (list or ""):gmatch("%S+") do
    set[word] = true
  end
  return set
end

local man_pages = words("zelvo tavik tconctl")
local doc_pages = words(os.getenv("REFERENCE_DOC_PAGES"))
local guide_pages = words(os.getenv("REFERENCE_GUIDE_PAGES"))
local doc_folder = os.getenv("REFERENCE_DOC_FOLDER") or ""

-- form: "man", "guide" or "text". Returns the inlines that stand for the link.
function links.Replace(el, form)
  local page = el.target:match("^([%w-]+)%.md")
  local content = el.content
  if page == nil then
    return content
  end
  local where
  if form == "guide" then
    if guide_pages[page] then
      return content
    end
    if doc_pages[page] then
      where = "in the Linux package: " .. doc_folder .. "/" .. page .. ".txt.gz"
    else
      where = "docs/" .. page .. ".md in the tools' sources"
    end
  elseif man_pages[page] then
    table.insert(content, pandoc.Str("(1)"))
    return content
  elseif doc_pages[page] then
    where = doc_folder .. "/" .. page .. ".txt.gz"
  elseif page == "windows-guide" then
    where = "USER-GUIDE.txt in the Windows zip"
  else
    where = "docs/" .. page .. ".md in the tools' sources"
  end
  table.insert(content, pandoc.Space())
  table.insert(content, pandoc.Str("(" .. where .. ")"))
  return content
end

return links
