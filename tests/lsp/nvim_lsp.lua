-- varnel lsp through a real editor: Neovim's built-in LSP client (0.7 and later), headless.
-- It opens an example, a broken file and an untidy one, and checks what the client shows
-- and does: diagnostics with their codes and links, hover, go to definition, references,
-- rename applied to the buffer, completion, a quick fix applied and the diagnostics that
-- follow, and formatting. Run as
--   VARNEL=build/varnel SOURCE=. nvim --headless --clean -c 'luafile tests/lsp/nvim_lsp.lua'
-- It prints one line per check and ends with "N passed, M failed"; the exit status is the
-- number of failures (0: all passed).

local varnel = assert(os.getenv('VARNEL'), 'VARNEL names the varnel program')
local source = assert(os.getenv('SOURCE'), 'SOURCE names the source tree')
local TIMEOUT = 10000

local passed, failed = 0, 0
local function check(name, ok, detail)
  if ok then
    passed = passed + 1
    io.stdout:write('ok   ' .. name .. '\n')
  else
    failed = failed + 1
    io.stdout:write('FAIL ' .. name .. (detail and (': ' .. detail) or '') .. '\n')
  end
end

local function finish()
  io.stdout:write(string.format('%d passed, %d failed\n', passed, failed))
  io.stdout:flush()
  vim.cmd((failed == 0) and 'qall!' or ('cquit ' .. failed))
end

local function lines(bufnr) return vim.api.nvim_buf_get_lines(bufnr, 0, -1, false) end

-- Opens a file in a buffer of its own, attached to the server.
local client_id
local function open(path)
  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local bufnr = vim.api.nvim_get_current_buf()
  vim.bo[bufnr].filetype = 'ladder'
  vim.lsp.buf_attach_client(bufnr, client_id)
  return bufnr
end

local function request(bufnr, method, params)
  local answers, err = vim.lsp.buf_request_sync(bufnr, method, params, TIMEOUT)
  if not answers then return nil, err end
  local answer = answers[client_id]
  if not answer then return nil, 'no answer' end
  return answer.result, answer.error
end

local function at(bufnr, line, character)
  return { textDocument = { uri = vim.uri_from_bufnr(bufnr) }, position = { line = line, character = character } }
end

-- The (0-based) line and column where text first stands in the buffer.
local function find(bufnr, text)
  for i, l in ipairs(lines(bufnr)) do
    local c = l:find(text, 1, true)
    if c then return i - 1, c - 1 end
  end
  error('no ' .. text .. ' in the buffer')
end

local function wait_diagnostics(bufnr, test)
  return vim.wait(TIMEOUT, function() return test(vim.diagnostic.get(bufnr)) end, 20)
end

local function codes(diagnostics)
  local out = {}
  for _, d in ipairs(diagnostics) do out[#out + 1] = tostring(d.code) end
  table.sort(out)
  return table.concat(out, ',')
end

local function run()
  client_id = vim.lsp.start_client({
    name = 'varnel',
    cmd = { varnel, 'lsp' },
    root_dir = source,
  })
  check('the client starts the server', client_id ~= nil)

  -- The example: no diagnostics; hover, definition, references, completion, rename.
  local example = open(source .. '/examples/motor_latch_atmega16.ld')
  check('the example is attached', vim.wait(TIMEOUT, function()
    local c = vim.lsp.get_client_by_id(client_id)
    return c and c.initialized
  end, 20))
  vim.wait(300)
  check('the example has no diagnostics', #vim.diagnostic.get(example) == 0, codes(vim.diagnostic.get(example)))

  local l, c = find(example, 'CONTACTS Xoverload 1')
  local hover = request(example, 'textDocument/hover', at(example, l, c + 10))
  local text = hover and hover.contents and hover.contents.value or ''
  check('hover on a name gives its type, pin, port and bit', text:find('digital input', 1, true) and
    text:find('pin 16', 1, true) and text:find('PD2', 1, true) and text:find('port D bit 2', 1, true), text)
  check('hover on a name lists its readers', text:find('Read by', 1, true) and text:find('line 24', 1, true), text)
  hover = request(example, 'textDocument/hover', at(example, l, c + 2))
  text = hover and hover.contents and hover.contents.value or ''
  check('hover on a keyword gives its usage from the kind table',
    text:find('CONTACTS takes a name and a negated flag', 1, true), text)

  -- Go to definition moves the cursor to the coil that writes Ymotor.
  l, c = find(example, 'CONTACTS Ymotor 0')
  vim.api.nvim_win_set_cursor(0, { l + 1, c + 10 })
  vim.lsp.buf.definition()
  local coil_line = find(example, 'COIL Ymotor')
  check('definition jumps to the element that writes the name',
    vim.wait(TIMEOUT, function() return vim.api.nvim_win_get_cursor(0)[1] == coil_line + 1 end, 20),
    vim.inspect(vim.api.nvim_win_get_cursor(0)))

  local refs = request(example, 'textDocument/references',
    vim.tbl_extend('force', at(example, l, c + 10), { context = { includeDeclaration = true } }))
  local ref_lines = {}
  for _, r in ipairs(refs or {}) do ref_lines[#ref_lines + 1] = r.range.start.line + 1 end
  table.sort(ref_lines)
  check('references are the IO LIST line and every use', table.concat(ref_lines, ',') == '10,21,25,29',
    table.concat(ref_lines, ','))

  local blank = find(example, 'COIL Ylamp')
  vim.api.nvim_buf_set_lines(example, blank, blank, false, { '    TO' })
  local items = request(example, 'textDocument/completion', at(example, blank, 6))
  local labels = {}
  for _, item in ipairs(items and items.items or {}) do labels[item.label] = item end
  check('completion offers keywords with operand snippets', labels['TON'] and
    labels['TON'].textEdit.newText == 'TON ${1:name} ${2:delay}', vim.inspect(labels['TON']))
  vim.api.nvim_buf_set_lines(example, blank, blank + 1, false, { '    CONTACTS X' })
  items = request(example, 'textDocument/completion', at(example, blank, 14))
  labels = {}
  for _, item in ipairs(items and items.items or {}) do labels[item.label] = item.detail end
  check('completion offers the names of the file with their types', labels['Xstart'] == 'input' and
    labels['Ymotor'] == 'output', vim.inspect(labels))
  local micro = find(example, 'MICRO=')
  items = request(example, 'textDocument/completion', at(example, micro, 6))
  labels = {}
  for _, item in ipairs(items and items.items or {}) do labels[item.label] = true end
  check('completion after MICRO= offers the catalogue', labels['Atmel AVR ATmega8 28-PDIP'] ~= nil, vim.inspect(labels))
  local io_line = find(example, 'Xstart at 14')
  items = request(example, 'textDocument/completion', at(example, io_line, 14))
  labels = {}
  for _, item in ipairs(items and items.items or {}) do labels[item.label] = item.detail end
  check('completion of a pin offers the free I/O pins', labels['14'] and not labels['15'] and
    labels['1'] == 'PB0' and not labels['10'], vim.inspect(labels))
  vim.api.nvim_buf_set_lines(example, blank, blank + 1, false, {})

  l, c = find(example, 'Xstart at')
  vim.api.nvim_win_set_cursor(0, { l + 1, c + 1 })
  vim.lsp.buf.rename('Xbutton')
  check('rename changes the use and the IO LIST line', vim.wait(TIMEOUT, function()
    return lines(example)[7] == '    Xbutton at 14' and lines(example)[20] == '        CONTACTS Xbutton 0'
  end, 20), table.concat(lines(example), '\n'))
  check('rename leaves a comment\'s words alone', lines(example)[16]:find('Xstart starts the motor', 1, true),
    lines(example)[16])
  local refused, refusal = request(example, 'textDocument/rename',
    vim.tbl_extend('force', at(example, l, c + 1), { newName = 'Ybutton' }))
  check('a rename that changes the type is refused with the reason', refused == nil and refusal and
    refusal.message:find('first letter decides', 1, true), vim.inspect(refusal))

  -- The broken file: diagnostics with codes and links, a quick fix and what follows it.
  local broken = open(source .. '/tests/lsp/broken.ld')
  check('the broken file gets its diagnostics', wait_diagnostics(broken, function(d) return #d >= 5 end),
    codes(vim.diagnostic.get(broken)))
  local diagnostics = vim.diagnostic.get(broken)
  check('each diagnostic has its code',
    codes(diagnostics) == 'flag-value,missing-pin,timer-too-short,unclosed-block,unknown-line', codes(diagnostics))
  local coiil
  for _, d in ipairs(diagnostics) do
    if d.code == 'unknown-line' then coiil = d end
  end
  check('the diagnostic stands at the word', coiil and coiil.lnum == 12 and coiil.col == 4 and coiil.end_col == 9,
    vim.inspect(coiil))
  local link = coiil and coiil.user_data and coiil.user_data.lsp.codeDescription
  check('the code links to docs/lints.md', link and link.href:find('docs/lints.md#unknown-line', 1, true), vim.inspect(link))
  for _, d in ipairs(diagnostics) do
    if d.code == 'flag-value' then link = d.user_data.lsp.codeDescription end
  end
  check('a lint links to its entry', link and link.href:find('lints.md#-wflag-value', 1, true), vim.inspect(link))

  local actions = request(broken, 'textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(broken) },
    range = { start = { line = 12, character = 4 }, ['end'] = { line = 12, character = 4 } },
    context = { diagnostics = {} },
  })
  local fix = actions and actions[1]
  check('a quick fix offers the keyword it was nearest to', fix and fix.title == "Change 'COIIL' to 'COIL'",
    vim.inspect(actions))
  if fix then vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16') end
  check('the fix is applied', lines(broken)[13] == '    COIL Ymotor 0 0 0', lines(broken)[13])
  check('the diagnostics follow the change', wait_diagnostics(broken, function(d)
    return codes(d) == 'flag-value,missing-pin,timer-too-short,unclosed-block'
  end), codes(vim.diagnostic.get(broken)))
  local last = #lines(broken) - 1
  actions = request(broken, 'textDocument/codeAction', {
    textDocument = { uri = vim.uri_from_bufnr(broken) },
    range = { start = { line = last, character = 0 }, ['end'] = { line = last, character = 0 } },
    context = { diagnostics = {} },
  })
  fix = actions and actions[1]
  check('a quick fix adds the missing END', fix and fix.title == 'Add the END line of the rung', vim.inspect(actions))
  if fix then vim.lsp.util.apply_workspace_edit(fix.edit, 'utf-16') end
  check('the END line is added', lines(broken)[#lines(broken)] == 'END', lines(broken)[#lines(broken)])
  check('its diagnostic goes', wait_diagnostics(broken, function(d)
    return codes(d) == 'flag-value,missing-pin,timer-too-short'
  end), codes(vim.diagnostic.get(broken)))
  hover = request(broken, 'textDocument/hover', at(broken, 16, 15))
  text = hover and hover.contents and hover.contents.value or ''
  check('hover on a short delay says why by the timer rule', text:find('too short', 1, true), text)

  -- Formatting through the writer: the buffer becomes what varnel fmt prints.
  local untidy = open(source .. '/tests/lsp/untidy.ld')
  local expected = vim.fn.systemlist({ varnel, 'fmt', source .. '/tests/lsp/untidy.ld' })
  vim.lsp.buf.formatting_sync(nil, TIMEOUT)
  check('formatting gives varnel fmt\'s layout', table.concat(lines(untidy), '\n') == table.concat(expected, '\n'),
    table.concat(lines(untidy), '\n'))

  local symbols = request(untidy, 'textDocument/documentSymbol', { textDocument = { uri = vim.uri_from_bufnr(untidy) } })
  local names = {}
  for _, s in ipairs(symbols or {}) do names[#names + 1] = s.name end
  check('symbols are the IO LIST and the rungs', table.concat(names, ',') == 'IO LIST,Rung 1', table.concat(names, ','))

  vim.lsp.stop_client(client_id)
  check('the server stops', vim.wait(TIMEOUT, function() return vim.lsp.get_client_by_id(client_id) == nil end, 20))
end

local ok, err = pcall(run)
if not ok then check('the script runs to its end', false, tostring(err)) end
finish()
